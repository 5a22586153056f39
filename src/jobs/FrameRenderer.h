// What the exports need of a renderer: draw a decoded picture into memory as BGRA
// and hand out those pixels; renderers that can also sample the decoder's YUV
// planes straight into YUV planes say so. The sphere renderer is adapted in
// SphereFrameRenderer.h (which needs the corvid_render library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "playback/YuvPlanes.h"

namespace corvid {

struct BgrPicture;

class IFrameRenderer {
public:
    virtual ~IFrameRenderer() = default;
    // 0 done, 1 failed, 2 cancelled, 4 card removed, 8 device lost.
    virtual uint8_t RenderToMemory(const BgrPicture& picture, int width, int height,
                                   const std::function<uint8_t()>& poll) = 0;
    // The last render: top-down BGRA rows of width × 4 bytes.
    virtual uint8_t* ExportPixels() = 0;
    virtual size_t ExportByteCount() const = 0;
    virtual void FreeExportBuffer() = 0;

    // True when RenderPlanes can show pictures of this size at this target size
    // (the renderer prepares for them now). A job asks once before it decodes.
    virtual bool TakesPlanes(int pictureWidth, int pictureHeight, int width, int height) {
        (void)pictureWidth, (void)pictureHeight, (void)width, (void)height;
        return false;
    }
    // The view of a picture given as YUV 4:2:0 planes, left as YUV 4:2:0 planes of
    // width × height in ExportPlanes(). Results as RenderToMemory.
    virtual uint8_t RenderPlanes(const YuvPlanes& picture, int width, int height,
                                 const std::function<uint8_t()>& poll) {
        (void)picture, (void)width, (void)height, (void)poll;
        return 1;
    }
    virtual YuvPlanes ExportPlanes() const { return {}; }

    // True when RenderPlanesInto may run on several threads at once, once
    // TakesPlanes said yes for the pictures and target of a series.
    virtual bool RendersPlanesConcurrently() const { return false; }
    // The view of a picture as RenderPlanes makes it, into the caller's planes
    // (width × height, chroma halved), without polling: the caller's own thread
    // looks at its messages. 0 done, 1 failed, 8 device lost.
    virtual uint8_t RenderPlanesInto(const YuvPlanes& picture, int width, int height, const YuvPlanesOut& out) const {
        (void)picture, (void)width, (void)height, (void)out;
        return 1;
    }
};

} // namespace corvid
