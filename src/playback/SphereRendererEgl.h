// A headless OpenGL context: EGL on Mesa's surfaceless platform, no window and no
// display server. Memory renders draw into a framebuffer object of this context.
#pragma once

#include <string>

namespace corvid {

class EglHeadlessContext {
public:
    EglHeadlessContext() = default;
    ~EglHeadlessContext();
    EglHeadlessContext(const EglHeadlessContext&) = delete;
    EglHeadlessContext& operator=(const EglHeadlessContext&) = delete;

    // Opens the display and makes a desktop OpenGL 3.3 core context, or an OpenGL ES
    // 3.0 one when desktop OpenGL is not offered. False with Error() on failure.
    bool Open();
    bool IsOpen() const { return context_ != nullptr; }
    // Makes the context current on the calling thread. lost is set when the
    // context reports that it was lost.
    bool MakeCurrent(bool& lost);
    // Leaves the calling thread without a current context, so that another thread
    // may take it next time.
    void ReleaseCurrent();
    void Close();
    const std::string& Error() const { return error_; }

private:
    void* display_ = nullptr;   // EGLDisplay
    void* context_ = nullptr;   // EGLContext
    bool initialised_ = false;
    std::string error_;
};

} // namespace corvid
