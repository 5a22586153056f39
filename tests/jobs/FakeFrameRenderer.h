// A renderer for the export job tests: draws flat grey pictures and lets a test
// leave a message in the job's queue, or lose the device, at a chosen render.
#pragma once

#include <functional>
#include <vector>

#include "jobs/FrameRenderer.h"
#include "platform/MessageQueue.h"
#include "platform/Messages.h"
#include "platform/Outcome.h"

namespace corvid::test {

// Draws a flat grey picture; on render number `messageAt` (1-based) a message is
// waiting in the job's queue, as a cancel button pressed meanwhile would leave it.
class FakeRenderer : public IFrameRenderer {
public:
    MessageQueue* queue = nullptr;
    int messageAt = 0;
    uint32_t message = WM_JOB_CANCEL;
    int lostAt = 0;
    int renders = 0;
    uint8_t RenderToMemory(const BgrPicture&, int width, int height,
                           const std::function<uint8_t()>& poll) override {
        ++renders;
        if (renders == lostAt) return kDeviceLost;
        if (renders == messageAt) queue->Post(Message{message});
        const uint8_t m = poll ? poll() : 0;
        if (m) return m;
        buffer.assign(size_t(width) * height * 4, 0x80);
        return 0;
    }
    uint8_t* ExportPixels() override { return buffer.data(); }
    size_t ExportByteCount() const override { return buffer.size(); }
    void FreeExportBuffer() override { buffer.clear(); }
    std::vector<uint8_t> buffer;

    // With `planes` the job takes its planes path.
    bool planes = false;
    bool TakesPlanes(int, int, int, int) override { return planes; }
    uint8_t RenderPlanes(const YuvPlanes&, int width, int height, const std::function<uint8_t()>& poll) override {
        ++renders;
        if (renders == lostAt) return kDeviceLost;
        if (renders == messageAt) queue->Post(Message{message});
        const uint8_t m = poll ? poll() : 0;
        if (m) return m;
        w = width;
        h = height;
        yuv.assign(size_t(width) * height * 3 / 2, 0x80);
        return 0;
    }
    YuvPlanes ExportPlanes() const override {
        YuvPlanes p;
        const size_t luma = size_t(w) * h;
        p.data[0] = yuv.data(), p.data[1] = yuv.data() + luma, p.data[2] = yuv.data() + luma * 5 / 4;
        p.stride[0] = w, p.stride[1] = p.stride[2] = w / 2;
        p.width = w, p.height = h;
        return p;
    }
    std::vector<uint8_t> yuv;
    int w = 0, h = 0;
};

} // namespace corvid::test
