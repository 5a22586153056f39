// IFrameRenderer over the sphere renderer's headless memory render. Header-only so
// that only programs that link corvid_render include it.
#pragma once

#include "jobs/FrameRenderer.h"
#include "playback/SphereRenderer.h"

namespace corvid {

class CSphereFrameRenderer : public IFrameRenderer {
public:
    explicit CSphereFrameRenderer(CSphereRenderer& renderer) : renderer_(renderer) {}
    uint8_t RenderToMemory(const BgrPicture& picture, int width, int height,
                           const std::function<uint8_t()>& poll) override {
        return renderer_.RenderToMemory(picture, width, height, poll);
    }
    uint8_t* ExportPixels() override {
        // The export buffer belongs to the renderer; subtitles are drawn into it in place.
        return const_cast<uint8_t*>(renderer_.ExportBuffer().data());
    }
    size_t ExportByteCount() const override { return renderer_.ExportByteCount(); }
    void FreeExportBuffer() override { renderer_.FreeExportBuffer(); }

private:
    CSphereRenderer& renderer_;
};

} // namespace corvid
