/*
 * Brings up an EGL display and a context with no surface, for drawing into framebuffer objects
 * with no window. Open prefers a display on the Mesa surfaceless platform, falls back to the
 * default display, initialises it, then tries desktop OpenGL 3.3 core and OpenGL ES 3.0 in that
 * order. MakeCurrent and ReleaseCurrent bind the context to the calling thread with no draw or
 * read surface. Close destroys the context but leaves the display initialised, and each failure
 * leaves its text in the error string.
 */
#include "playback/SphereRendererEgl.h"

#include <cstdio>

#include <epoxy/egl.h>

namespace corvid {

namespace {

// eglGetError is read here, so this must be called straight after the failing EGL call; %04X pads
// the code to at least four hex digits.
std::string EglErrorText(const char* what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (EGL error 0x%04X)", unsigned(eglGetError()));
    return std::string(what) + buf;
}

EGLDisplay SurfacelessDisplay() {
    // Both extensions are queried on EGL_NO_DISPLAY, as client extensions, because no display
    // exists yet; eglGetPlatformDisplayEXT needs EGL_EXT_platform_base.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
            return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return EGL_NO_DISPLAY;
}

} // namespace

EglHeadlessContext::~EglHeadlessContext() { Close(); }

bool EglHeadlessContext::Open() {
    // A second Open keeps the existing context and returns true.
    if (IsOpen()) return true;
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        error_ = "no EGL display";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        error_ = EglErrorText("EGL could not be initialised");
        return false;
    }
    // display_ is set before the extension check so that Close on failure has a display to release
    // against.
    display_ = display;
    initialised_ = true;
    // Without this extension eglMakeCurrent with EGL_NO_SURFACE, as MakeCurrent does, is not
    // allowed.
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context")) {
        error_ = "EGL offers no surfaceless contexts";
        Close();
        return false;
    }

    struct Api {
        EGLenum api;
        EGLint renderable;
        EGLint attributes[7];
    };
    const Api apis[] = {
        {EGL_OPENGL_API, EGL_OPENGL_BIT,
         {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE}},
        {EGL_OPENGL_ES_API, EGL_OPENGL_ES3_BIT, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE}},
    };
    for (const Api& a : apis) {
        if (!eglBindAPI(a.api)) continue;
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, a.renderable, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // When no config matches, EGL_KHR_no_config_context lets the context be made with
        // EGL_NO_CONFIG_KHR; without it this API is skipped.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
            if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) continue;
            config = EGL_NO_CONFIG_KHR;
        }
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, a.attributes);
        if (context != EGL_NO_CONTEXT) {
            context_ = context;
            return true;
        }
    }
    error_ = EglErrorText("no OpenGL 3.3 or OpenGL ES 3.0 context");
    Close();
    return false;
}

bool EglHeadlessContext::MakeCurrent(bool& lost) {
    lost = false;
    if (!IsOpen()) return false;
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return true;
    EGLint code = eglGetError();
    // lost is true only for EGL_CONTEXT_LOST; any other failure only sets the error text.
    lost = code == EGL_CONTEXT_LOST;
    char buf[64];
    std::snprintf(buf, sizeof buf, "the EGL context could not be made current (0x%04X)", unsigned(code));
    error_ = buf;
    return false;
}

void EglHeadlessContext::ReleaseCurrent() {
    if (display_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void EglHeadlessContext::Close() {
    // The context is released from the calling thread before it is destroyed, so that thread is
    // left with no current context.
    if (context_) {
        ReleaseCurrent();
        eglDestroyContext(display_, context_);
        context_ = nullptr;
    }
    // The display stays initialised: EGL hands every caller the same display, and
    // terminating it would take other renderers' contexts with it.
    initialised_ = false;
    display_ = nullptr;
}

} // namespace corvid
