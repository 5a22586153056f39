// The OpenGL objects of one context that draw the sphere: the shader program, the
// four strips, the picture texture and, for memory renders, a framebuffer object.
// Every call needs the owning context current on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include <epoxy/gl.h>

#include "playback/SphereCamera.h"
#include "playback/SphereMesh.h"

namespace corvid {

struct BgrPicture;

class SphereGl {
public:
    // Compiles the program and makes the strip buffers. False (with Error()) when
    // the context offers neither OpenGL 3.3 nor OpenGL ES 3.0.
    bool Create();
    // Deletes every object (the context must still be current).
    void Release();
    // Forgets every object without deleting it (the context is gone).
    void Abandon();
    bool Ready() const { return program_ != 0; }

    // Uploads the strips when `generation` differs from the uploaded one.
    void UploadMesh(const SphereMesh& mesh, uint64_t generation);
    // Copies a top-down BGR24 picture into the texture.
    bool UploadPicture(const BgrPicture& picture);

    // Clears the bound target to the background and draws the bodies and the
    // bands through the world-view-projection matrix. flipY draws the picture's
    // top at the target's first row (for reading a framebuffer object back).
    void Draw(const Mat4& worldViewProjection, bool flipY);

    // A framebuffer object of the size, made when missing or sized otherwise.
    bool BindTarget(int width, int height);
    // Reads the bound framebuffer object as BGRA rows into out (width * 4 per row).
    void ReadTarget(int width, int height, uint8_t* out);

    const std::string& Error() const { return error_; }

    // Takes every pending OpenGL error; true when one says the context was lost.
    static bool TakeErrorsContextLost();

private:
    bool Compile();

    std::string error_;
    bool desktop_ = true;
    GLuint program_ = 0;
    GLint mvpLocation_ = -1, modeLocation_ = -1, flipLocation_ = -1, textureLocation_ = -1;
    GLuint vertexArrays_[4] = {};
    GLuint buffers_[4] = {};
    uint64_t meshGeneration_ = 0;
    bool meshUploaded_ = false;
    GLuint texture_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0;
    GLuint framebuffer_ = 0, colourBuffer_ = 0;
    int targetWidth_ = 0, targetHeight_ = 0;
};

} // namespace corvid
