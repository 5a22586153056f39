// The exports' picture pipeline: pictures come out in the order they went in,
// whichever worker finishes first, each with its own status.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "jobs/FrameRenderer.h"
#include "jobs/PicturePipeline.h"
#include "platform/Outcome.h"
#include "playback/JpegEncoder.h"

namespace corvid {
namespace {

// Views a picture as a flat picture of its first luma byte; a picture whose first
// byte is 0 fails. Pictures with an odd first byte take longer, so that a later
// picture is often done before an earlier one.
struct FlatViews : IFrameRenderer {
    uint8_t RenderToMemory(const BgrPicture&, int, int, const std::function<uint8_t()>&) override { return 1; }
    uint8_t* ExportPixels() override { return nullptr; }
    size_t ExportByteCount() const override { return 0; }
    void FreeExportBuffer() override {}
    bool RendersPlanesConcurrently() const override { return true; }
    uint8_t RenderPlanesInto(const YuvPlanes& picture, int width, int height, const YuvPlanesOut& out) const override {
        const uint8_t value = picture.data[0][0];
        if (value == 0) return kFailed;
        if (value % 2) std::this_thread::sleep_for(std::chrono::milliseconds(15));
        for (int y = 0; y < height; ++y) std::memset(out.data[0] + size_t(y) * size_t(out.stride[0]), value, size_t(width));
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < (height + 1) / 2; ++y)
                std::memset(out.data[p] + size_t(y) * size_t(out.stride[p]), 128, size_t((width + 1) / 2));
        return kDone;
    }
};

// A decoded picture as the decoder gives it out: 64 x 32, 4:2:0, luma all `value`.
AVFrame* Picture(uint8_t value) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUVJ420P;
    f->width = 64;
    f->height = 32;
    if (av_frame_get_buffer(f, 0) < 0) return nullptr;
    std::memset(f->data[0], value, size_t(f->linesize[0]) * 32);
    std::memset(f->data[1], 128, size_t(f->linesize[1]) * 16);
    std::memset(f->data[2], 128, size_t(f->linesize[2]) * 16);
    return f;
}

// The JPEG of a flat 1920 x 960 picture of luma `value`, made here on its own.
std::vector<uint8_t> FlatJpeg(uint8_t value) {
    std::vector<uint8_t> planes(size_t(kJpegWidth) * kJpegHeight * 3 / 2, 128);
    std::memset(planes.data(), value, size_t(kJpegWidth) * kJpegHeight);
    const size_t luma = size_t(kJpegWidth) * kJpegHeight;
    const YuvPlanes p{{planes.data(), planes.data() + luma, planes.data() + luma * 5 / 4},
                      {kJpegWidth, kJpegWidth / 2, kJpegWidth / 2}, kJpegWidth, kJpegHeight};
    std::vector<uint8_t> jpeg;
    EXPECT_EQ(EncodeJpegPlanes(p, luma / 2, jpeg), kDone);
    return jpeg;
}

TEST(PicturePipeline, PicturesComeOutInTheOrderTheyWentIn) {
    const FlatViews views;
    CPicturePipeline pipeline(views, 2);
    // 0 fails; odd values are slow.
    const std::vector<uint8_t> values = {11, 40, 0, 13, 90, 21, 200, 7};
    std::vector<uint8_t> out;
    std::vector<uint8_t> statuses;
    std::vector<std::vector<uint8_t>> jpegs;
    auto takeOne = [&] {
        std::vector<uint8_t> jpeg;
        statuses.push_back(pipeline.Take(jpeg));
        jpegs.push_back(jpeg);
    };
    for (const uint8_t v : values) {
        if (pipeline.Full()) takeOne();
        AVFrame* f = Picture(v);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(pipeline.Put(f));
        av_frame_free(&f);   // the pipeline holds its own reference
    }
    EXPECT_FALSE(pipeline.Put(nullptr));
    while (!pipeline.Empty()) takeOne();
    ASSERT_EQ(statuses.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == 0) {
            EXPECT_EQ(statuses[i], kFailed);
            EXPECT_TRUE(jpegs[i].empty());
        } else {
            EXPECT_EQ(statuses[i], kDone) << i;
            EXPECT_TRUE(jpegs[i] == FlatJpeg(values[i])) << "picture " << i;
        }
    }
    std::vector<uint8_t> none;
    EXPECT_EQ(pipeline.Take(none), kFailed);   // nothing is in
}

} // namespace
} // namespace corvid
