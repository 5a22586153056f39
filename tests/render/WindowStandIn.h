// A stand-in for a window's OpenGL context in the render tests: a headless context
// of its own, made current, with an RGBA8 framebuffer object to draw into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "playback/SphereRendererEgl.h"

namespace corvid::test {

class WindowStandIn {
public:
    // Opens the context and makes the framebuffer; "" on success, else what failed.
    std::string Open(int width, int height) {
        if (!context_.Open()) return context_.Error();
        bool lost = false;
        if (!context_.MakeCurrent(lost)) return "the context cannot be made current";
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return "incomplete framebuffer";
        return "";
    }
    GLuint Framebuffer() const { return fbo_; }
    // The framebuffer's pixels as BGRA rows, bottom row first.
    std::vector<uint8_t> Read(int width, int height) const {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }
    // Deletes the framebuffer and closes the context (the renderer's window
    // objects are released by the caller first).
    void Close() {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
        context_.Close();
    }

private:
    EglHeadlessContext context_;
    GLuint fbo_ = 0, colour_ = 0;
};

} // namespace corvid::test
