// A renderer for the export job tests that hands every call on to a real one;
// tests override what they change or count.
#pragma once

#include "jobs/FrameRenderer.h"

namespace corvid::test {

// The wrapped renderer is held by reference, so it must outlive this object, and the reference
// member means the object cannot be copy-assigned. Each override passes its arguments through
// unchanged and returns the inner result as it is, including the const planes calls.
struct ForwardingRenderer : IFrameRenderer {
    explicit ForwardingRenderer(IFrameRenderer& inner) : inner(inner) {}
    uint8_t RenderToMemory(const BgrPicture& picture, int width, int height,
                           const std::function<uint8_t()>& poll) override {
        return inner.RenderToMemory(picture, width, height, poll);
    }
    uint8_t* ExportPixels() override { return inner.ExportPixels(); }
    size_t ExportByteCount() const override { return inner.ExportByteCount(); }
    void FreeExportBuffer() override { inner.FreeExportBuffer(); }
    // The job asks TakesPlanes which path to take, so forwarding it leaves that choice with the
    // inner renderer unless a test overrides it.
    bool TakesPlanes(int pw, int ph, int w, int h) override { return inner.TakesPlanes(pw, ph, w, h); }
    uint8_t RenderPlanes(const YuvPlanes& picture, int width, int height,
                         const std::function<uint8_t()>& poll) override {
        return inner.RenderPlanes(picture, width, height, poll);
    }
    YuvPlanes ExportPlanes() const override { return inner.ExportPlanes(); }
    bool RendersPlanesConcurrently() const override { return inner.RendersPlanesConcurrently(); }
    uint8_t RenderPlanesInto(const YuvPlanes& picture, int width, int height, const YuvPlanesOut& out) const override {
        return inner.RenderPlanesInto(picture, width, height, out);
    }
    IFrameRenderer& inner;
};

} // namespace corvid::test
