// What the exports need of a renderer: draw a decoded picture into memory as BGRA
// and hand out those pixels. The sphere renderer is adapted in SphereFrameRenderer.h
// (which needs the corvid_render library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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
};

} // namespace corvid
