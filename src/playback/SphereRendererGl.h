// The OpenGL objects of one context that draw the sphere: the shader program, the
// four strips, the picture texture and, for memory renders, a framebuffer object.
// Every call needs the owning context current on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include <epoxy/gl.h>

#include "playback/SphereCamera.h"
#include "playback/SphereMesh.h"
#include "playback/SphereRendererCache.h"

namespace corvid {

struct BgrPicture;

// The vertex stage of every strip drawing: positions through the transform, the
// texture coordinate and the band colour passed on as vTexCoord and vColour.
extern const char* const kSphereVertexShader;
// "#version" line (and precisions) for a desktop or an ES context.
std::string SphereShaderHeader(bool desktop);
// Compiles and links the two stages (each given without its version line); 0 with
// `error` on failure.
GLuint LinkSphereProgram(bool desktop, const char* vertexBody, const char* fragmentBody, std::string& error);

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

    // Draws the view into `framebuffer` (of the key's size, viewport set here): the
    // first time a view comes, directly; the second time in a row, the bodies into
    // the coordinate map and the picture through it; after that through the map
    // alone (the seam bands are drawn directly each time). useCache false always
    // draws directly (and forgets the map).
    void DrawView(const SphereViewKey& key, GLuint framebuffer, bool useCache);
    // Draws the view's texture coordinates and reads them back into map (see
    // SphereCoordinateMap::Capture). False with Error() when it cannot.
    bool CaptureView(const SphereViewKey& key, SphereViewMap& map);
    // True when the last DrawView went through the coordinate map.
    bool LastDrawCached() const { return lastDrawCached_; }

    // A framebuffer object of the size, made when missing or sized otherwise.
    bool BindTarget(int width, int height);
    // Reads the bound framebuffer object as BGRA rows into out (width * 4 per row).
    void ReadTarget(int width, int height, uint8_t* out);
    GLuint TargetFramebuffer() const { return framebuffer_; }

    const std::string& Error() const { return error_; }

    // Takes every pending OpenGL error; true when one says the context was lost.
    static bool TakeErrorsContextLost();

private:
    bool Compile();
    // Program, uniforms and picture texture of the strip drawing; alpha writes off.
    void BeginStrips(const Mat4& worldViewProjection, bool flipY);
    // The two seam bands with their blends.
    void DrawBands();
    void EndStrips();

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
    SphereCoordinateMap coordinateMap_;
    SphereViewKey lastView_;
    bool lastViewDrawn_ = false;
    bool lastDrawCached_ = false;
};

} // namespace corvid
