// The view cache of the sphere renderer. On a software rasteriser drawing the two
// bodies costs most of a render (the thin triangles near the poles are shaded many
// times over), yet their geometry only changes with the view. So, once a view has
// been drawn twice in a row, the bodies are drawn one last time into a coordinate
// map: a float texture that keeps, per pixel, the interpolated texture coordinate
// of the body that covers it. Every later picture of the same view samples the
// picture at the stored coordinates in one full-screen pass, and the seam bands
// are drawn over it as always. The sampler sees the very coordinates the strips
// fed it, so the picture is the one the strips draw.
// Every call needs the owning context current on the calling thread.
#pragma once

#include <cstdint>
#include <string>

#include <epoxy/gl.h>

#include "playback/SphereCamera.h"
#include "playback/SphereViewMap.h"

namespace corvid {

// What a view's coordinate map depends on: the transform, the strips and the target.
struct SphereViewKey {
    Mat4 worldViewProjection{};
    uint64_t meshGeneration = 0;
    int width = 0, height = 0;
    bool flipY = false;

    bool operator==(const SphereViewKey& other) const;
};

class SphereCoordinateMap {
public:
    // True when the map holds the coordinates of this view.
    bool Holds(const SphereViewKey& key) const { return valid_ && key == key_; }
    // False once the context has shown that it cannot render into float textures.
    bool Usable() const { return !unusable_; }
    // Forgets the map's contents (the objects stay).
    void Invalidate() { valid_ = false; }

    // Draws the two body strips (vertex arrays of the left and the right body,
    // uploaded as the key's mesh generation) into the map. False, with the map
    // marked unusable, when the context offers no float render targets.
    bool Build(const SphereViewKey& key, const GLuint bodyArrays[2], int bodyVertexCount);
    // Draws the picture texture through the map into `framebuffer`, whose size is
    // the key's (the viewport is set here); pixels that no body covers get
    // `background` (RGBA).
    void Resolve(GLuint pictureTexture, GLuint framebuffer, const float background[4]);

    // Draws the view's texture coordinates into float targets and reads them back:
    // the bodies, then the left band over them (which replaces), into map.base; the
    // right band with its alpha into map.over. False when the context offers no
    // float render targets (Error() says so).
    bool Capture(const SphereViewKey& key, const GLuint bodyArrays[2], int bodyVertexCount,
                 const GLuint bandArrays[2], int bandVertexCount, SphereViewMap& map);

    // Deletes every object (the context must still be current).
    void Release();
    // Forgets every object without deleting it (the context is gone).
    void Abandon();
    const std::string& Error() const { return error_; }

private:
    bool MakePrograms();
    bool MakeTarget(int width, int height);

    std::string error_;
    bool desktop_ = true;
    bool unusable_ = false;
    bool valid_ = false;
    SphereViewKey key_;
    GLuint mapProgram_ = 0, resolveProgram_ = 0;
    GLint mapMvp_ = -1, mapFlip_ = -1;
    GLint resolvePicture_ = -1, resolveBody_ = -1, resolveBackground_ = -1;
    GLuint framebuffer_ = 0;
    GLuint bodyLayer_ = 0;
    GLuint emptyArray_ = 0;
    int width_ = 0, height_ = 0;
    GLuint overProgram_ = 0;
    GLint overMvp_ = -1, overFlip_ = -1;
    GLuint captureFramebuffer_ = 0, captureLayer_ = 0;
};

} // namespace corvid
