// What the OpenGL render tests share: the headless renderer fixture and the views
// they draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace corvid::test
