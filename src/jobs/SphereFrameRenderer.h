// IFrameRenderer over the sphere renderer. Header-only so that only programs that
// link corvid_render include it.
// An export shows one view for all its pictures, so the view's texture coordinates
// are drawn once (CaptureViewMap) and every picture is sampled through them on the
// CPU (CSphereRemap), from BGR24 pictures or straight from the decoder's planes;
// the map is drawn again whenever the view changes. Where the context cannot draw
// the map (no float targets), every picture is drawn through the headless context.
#pragma once

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "jobs/FrameRenderer.h"
#include "playback/SphereRemap.h"
#include "playback/SphereRenderer.h"

namespace corvid {

class CSphereFrameRenderer : public IFrameRenderer {
public:
    // sampleOnCpu false draws every picture through OpenGL.
    explicit CSphereFrameRenderer(CSphereRenderer& renderer, bool sampleOnCpu = true)
        : renderer_(renderer), sampleOnCpu_(sampleOnCpu) {
        remap_.SetThreads(int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    }

    uint8_t RenderToMemory(const BgrPicture& picture, int width, int height,
                           const std::function<uint8_t()>& poll) override {
        sampled_ = false;
        if (sampleOnCpu_) {
            bgra_.resize(size_t(width) * size_t(height) * 4);
            const uint8_t r = SampleInto(picture, width, height, bgra_.data());
            if (r == kDeviceLost) return r;
            if (r == kDone) {
                const uint8_t message = poll ? poll() : 0;
                if (message == kCancelled || message == kCardRemoved) return message;
                sampled_ = true;
                return kDone;
            }
        }
        return renderer_.RenderToMemory(picture, width, height, poll);
    }
    // The view of a picture sampled through the view's map straight into the
    // caller's BGRA rows (width × 4 bytes each), from BGR24 or from the decoder's
    // planes. 1 when the map cannot be used (the caller draws instead), 8 when the
    // context was lost.
    uint8_t SampleInto(const BgrPicture& picture, int width, int height, uint8_t* bgra) {
        const uint8_t prepared = Prepare(picture.width, picture.height, width, height);
        if (prepared != kDone) return prepared;
        return remap_.RemapBgr(picture, bgra) ? kDone : kFailed;
    }
    uint8_t SampleInto(const YuvPlanes& picture, int width, int height, uint8_t* bgra) {
        const uint8_t prepared = Prepare(picture.width, picture.height, width, height);
        if (prepared != kDone) return prepared;
        return remap_.RemapYuvToBgra(picture, bgra) ? kDone : kFailed;
    }
    uint8_t* ExportPixels() override {
        // The buffer belongs to this object or to the renderer; subtitles are drawn
        // into it in place.
        return sampled_ ? bgra_.data() : const_cast<uint8_t*>(renderer_.ExportBuffer().data());
    }
    size_t ExportByteCount() const override { return sampled_ ? bgra_.size() : renderer_.ExportByteCount(); }
    void FreeExportBuffer() override {
        // The sampled picture's buffer is kept for the next picture of the export.
        if (!sampled_) renderer_.FreeExportBuffer();
    }

    bool TakesPlanes(int pictureWidth, int pictureHeight, int width, int height) override {
        return sampleOnCpu_ && Prepare(pictureWidth, pictureHeight, width, height) == kDone;
    }
    uint8_t RenderPlanes(const YuvPlanes& picture, int width, int height,
                         const std::function<uint8_t()>& poll) override {
        const uint8_t prepared = Prepare(picture.width, picture.height, width, height);
        if (prepared != kDone) return prepared;
        const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        const size_t luma = size_t(width) * size_t(height), chroma = size_t(chromaWidth) * size_t(chromaHeight);
        yuv_.resize(luma + 2 * chroma);
        planes_ = YuvPlanesOut{{yuv_.data(), yuv_.data() + luma, yuv_.data() + luma + chroma},
                               {width, chromaWidth, chromaWidth}};
        if (!remap_.RemapYuv(picture, planes_)) return kFailed;
        const uint8_t message = poll ? poll() : 0;
        if (message == kCancelled || message == kCardRemoved) return message;
        return kDone;
    }
    // The sampling tables are only read while a series' pictures are made; each
    // thread writes its own planes.
    bool RendersPlanesConcurrently() const override { return sampleOnCpu_ && !mapUnusable_; }
    uint8_t RenderPlanesInto(const YuvPlanes& picture, int width, int height, const YuvPlanesOut& out) const override {
        if (!remap_.Ready() || remap_.Width() != width || remap_.Height() != height) return kFailed;
        return remap_.RemapYuv(picture, out, 1) ? kDone : kFailed;
    }
    YuvPlanes ExportPlanes() const override {
        YuvPlanes out;
        for (int p = 0; p < 3; ++p) {
            out.data[p] = planes_.data[p];
            out.stride[p] = planes_.stride[p];
        }
        out.width = remap_.Width();
        out.height = remap_.Height();
        return out;
    }

private:
    // Makes the sampling tables of the renderer's current view for pictures and
    // targets of these sizes, unless they are made. 1 when the map cannot be drawn
    // (then pictures are drawn), 8 when the context was lost.
    uint8_t Prepare(int pictureWidth, int pictureHeight, int width, int height) {
        const Mat4 transform = renderer_.Camera().WorldViewProjection();
        if (remap_.Ready() && remap_.Width() == width && remap_.Height() == height &&
            remap_.PictureWidth() == pictureWidth && remap_.PictureHeight() == pictureHeight &&
            generation_ == renderer_.MeshGeneration() &&
            std::memcmp(transform.data(), transform_.data(), sizeof(float) * transform.size()) == 0)
            return kDone;
        if (mapUnusable_) return kFailed;
        SphereViewMap map;
        const uint8_t r = renderer_.CaptureViewMap(width, height, map);
        if (r == kDeviceLost) return r;
        if (r != kDone || !remap_.Build(map, pictureWidth, pictureHeight)) {
            // No float targets (or an unusable size): draw every picture instead.
            mapUnusable_ = r != kDone;
            return kFailed;
        }
        transform_ = renderer_.Camera().WorldViewProjection();
        generation_ = renderer_.MeshGeneration();
        return kDone;
    }

    CSphereRenderer& renderer_;
    bool sampleOnCpu_;
    bool mapUnusable_ = false;
    bool sampled_ = false;
    CSphereRemap remap_;
    Mat4 transform_{};
    uint64_t generation_ = 0;
    std::vector<uint8_t> bgra_;
    std::vector<uint8_t> yuv_;
    YuvPlanesOut planes_;
};

} // namespace corvid
