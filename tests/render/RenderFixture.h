// What the OpenGL render tests share: the headless renderer fixture and the views
// they draw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <memory>
#include <string>

#include <epoxy/egl.h>

#include "ProjectionReference.h"
#include "playback/SphereRenderer.h"

namespace corvid::test {

// Whether an EGL display (Mesa's surfaceless one, else the default) can be opened.
// Only its absence skips the OpenGL tests: a renderer that fails to build its
// objects (a shader that does not compile, say) fails them.
inline bool HeadlessDisplayAvailable(std::string& why) {
    ::setenv("EGL_PLATFORM", "surfaceless", 0);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        why = "no EGL display";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        why = "EGL could not be initialised";
        return false;
    }
    return true;
}

inline BgrPicture View(const PatternPicture& p) {
    return BgrPicture{p.bgr.data(), p.width, p.height, p.width * 3};
}

// Memory renders need EGL; without a display the tests say why and skip.
class SphereRender : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!HeadlessDisplayAvailable(why)) GTEST_SKIP() << "no headless OpenGL: " << why;
        renderer_ = std::make_unique<CSphereRenderer>();
        ASSERT_TRUE(renderer_->Create(2560, 1280)) << renderer_->Error();
    }
    std::unique_ptr<CSphereRenderer> renderer_;
};

enum class ViewKind { Initial, ZoomedOut, Dragged, UpsideDown, SwappedWide, ZoomedIn };

inline void ApplyView(CSphereRenderer& r, ViewKind kind) {
    switch (kind) {
    case ViewKind::Initial: break;
    case ViewKind::ZoomedOut:
        for (int i = 0; i < 4; ++i) r.ZoomOut();
        break;
    case ViewKind::Dragged:
        r.ZoomOut();
        r.Camera().drag = DragPoints{200, 300, 260, 120};
        r.UpdateView();
        r.Camera().ClearDrag();
        break;
    case ViewKind::UpsideDown:
        r.ToggleUpsideDown();
        r.ZoomOut();
        break;
    case ViewKind::SwappedWide:
        r.SwapFrontBack();
        r.Camera().drag = DragPoints{0, 0, 0, -350};
        r.UpdateView();
        r.Camera().ClearDrag();
        r.ZoomOut();
        r.ZoomOut();
        break;
    case ViewKind::ZoomedIn:
        r.ZoomIn();
        r.Camera().drag = DragPoints{0, 0, 40, -200};
        r.UpdateView();
        r.Camera().ClearDrag();
        break;
    }
}

// A picture that changes from every texel to the next in all three channels, so a
// texture coordinate that strayed by a fraction of a texel would show. `seed`
// makes different pictures of the same size.
inline PatternPicture Texels(int width, int height, int seed) {
    PatternPicture p;
    p.width = width;
    p.height = height;
    p.bgr.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.bgr[(size_t(y) * width + x) * 3];
            px[0] = uint8_t(x * 7 + y + seed);
            px[1] = uint8_t(y * 3 + x * 2 + seed * 5);
            px[2] = uint8_t((x ^ y) + seed * 11);
        }
    return p;
}

// Pictures count as the same when no channel differs by more than 2 and at most
// `permilleAboveOne` pixels in a thousand (default 1) differ by more than 1 (8-bit
// rounding of the blends).
struct Difference {
    int worst = 0;
    size_t pixelsAboveOne = 0;
    size_t pixels = 0;
};

inline Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    if (a.size() != b.size()) {
        d.worst = 256;
        return d;
    }
    d.pixels = a.size() / 4;
    for (size_t i = 0; i < d.pixels; ++i) {
        int pixelWorst = 0;
        for (int c = 0; c < 4; ++c) pixelWorst = std::max(pixelWorst, std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c])));
        d.worst = std::max(d.worst, pixelWorst);
        d.pixelsAboveOne += pixelWorst > 1;
    }
    return d;
}

inline void ExpectSamePicture(const std::vector<uint8_t>& cached, const std::vector<uint8_t>& direct,
                              const std::string& what, size_t permilleAboveOne = 1) {
    const Difference d = Compare(cached, direct);
    EXPECT_LE(d.worst, 2) << what;
    EXPECT_LE(d.pixelsAboveOne * 1000, d.pixels * permilleAboveOne)
        << what << ": " << d.pixelsAboveOne << " pixels above 1";
}

} // namespace corvid::test
