/*
 * Implements the view cache's OpenGL side. Build draws both body strips with a shader that writes
 * each pixel's interpolated texture coordinate into an RG32F texture cleared to a huge negative
 * sentinel. Resolve then samples the picture at those coordinates with one full-screen triangle,
 * giving the background wherever the sentinel remains. Capture draws the same coordinates into an
 * RGBA32F target and reads them into CPU arrays in two passes: the bodies plus the left band, then
 * the right band with its alpha. Programs and targets are made on first use and reused; Release
 * deletes them while the context is current, and Abandon only zeroes the handles.
 */
#include "playback/SphereRendererCache.h"

#include <cstring>
#include <memory>
#include <vector>

#include "playback/SphereRendererGl.h"

namespace corvid {

namespace {

// The bodies' interpolated texture coordinate. Pixels that no body covers keep the
// clear value, far outside any texture coordinate.
const char* kMapFragment = R"(
in vec2 vTexCoord;
out vec4 oBody;
void main() {
    oBody = vec4(vTexCoord, 0.0, 1.0);
}
)";
// The resolve shader treats c.x below -1e29 as uncovered, far from any real coordinate; the assert
// keeps the sentinel below the CPU map's threshold too, so Capture's coverage test at the end
// agrees.
constexpr float kUncovered = -1.0e30f;
static_assert(kUncovered < kViewMapUncovered);

// The right seam band's texture coordinate and alpha (of its premultiplied colour).
const char* kOverFragment = R"(
in vec2 vTexCoord;
in vec4 vColour;
out vec4 oOver;
void main() {
    oOver = vec4(vTexCoord, vColour.a, 1.0);
}
)";

// One triangle over the whole target.
const char* kResolveVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The picture has a single level and the same filter both ways, so sampling level 0
// at the stored coordinate gives what the bodies' own drawing gave.
const char* kResolveFragment = R"(
uniform sampler2D uPicture;
uniform highp sampler2D uBody;
uniform vec4 uBackground;
out vec4 fragColour;
void main() {
    vec2 c = texelFetch(uBody, ivec2(gl_FragCoord.xy), 0).xy;
    vec4 t = vec4(textureLod(uPicture, c, 0.0).bgr, 1.0);
    fragColour = c.x < -1.0e29 ? uBackground : t;
}
)";

// Every colour channel written as the fragment gives it: no depth, culling,
// scissor or blending, over the whole target.
void PlainDrawState(int width, int height) {
    // The viewport always spans the whole target given, so the map and resolve passes line up
    // pixel for pixel.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

} // namespace

bool SphereViewKey::operator==(const SphereViewKey& other) const {
    // The matrices are compared bit for bit: 0.0 against -0.0 counts as a different view and
    // forces a rebuild, and a NaN entry matches the identical NaN.
    return std::memcmp(worldViewProjection.data(), other.worldViewProjection.data(),
                       sizeof(float) * worldViewProjection.size()) == 0 &&
           meshGeneration == other.meshGeneration && width == other.width && height == other.height &&
           flipY == other.flipY;
}

bool SphereCoordinateMap::MakePrograms() {
    // When only the resolve link failed earlier, the map program is kept and only the resolve
    // program is linked again.
    if (mapProgram_ && resolveProgram_) return true;
    desktop_ = epoxy_is_desktop_gl();
    if (!mapProgram_) mapProgram_ = LinkSphereProgram(desktop_, kSphereVertexShader, kMapFragment, error_);
    if (!mapProgram_) return false;
    resolveProgram_ = LinkSphereProgram(desktop_, kResolveVertex, kResolveFragment, error_);
    if (!resolveProgram_) return false;
    // Uniform locations are looked up only once both programs have linked.
    mapMvp_ = glGetUniformLocation(mapProgram_, "uWorldViewProjection");
    mapFlip_ = glGetUniformLocation(mapProgram_, "uFlipY");
    resolvePicture_ = glGetUniformLocation(resolveProgram_, "uPicture");
    resolveBody_ = glGetUniformLocation(resolveProgram_, "uBody");
    resolveBackground_ = glGetUniformLocation(resolveProgram_, "uBackground");
    // Drawing in a core profile needs some vertex array bound; the resolve pass takes its
    // positions from gl_VertexID, so an empty array is enough.
    if (!emptyArray_) glGenVertexArrays(1, &emptyArray_);
    return true;
}

bool SphereCoordinateMap::MakeTarget(int width, int height) {
    // The framebuffer and its texture are made together, so one check covers both.
    if (!framebuffer_) {
        glGenFramebuffers(1, &framebuffer_);
        glGenTextures(1, &bodyLayer_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Storage is reallocated and attached only when the size changes; the framebuffer is bound
    // first so that the attachment goes to it.
    if (width != width_ || height != height_) {
        glBindTexture(GL_TEXTURE_2D, bodyLayer_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, width, height, 0, GL_RG, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bodyLayer_, 0);
        width_ = width;
        height_ = height;
    }
    // Checked on every call; on failure the size is zeroed, so the next call reallocates.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "float render targets are not offered";
        width_ = height_ = 0;
        return false;
    }
    return true;
}

bool SphereCoordinateMap::Build(const SphereViewKey& key, const GLuint bodyArrays[2], int bodyVertexCount) {
    // Cleared first, so any failure leaves no stale map that Holds would accept.
    valid_ = false;
    if (!MakePrograms() || !MakeTarget(key.width, key.height)) {
        // Stays set until Abandon, so Usable() keeps reporting the failure.
        unusable_ = true;
        return false;
    }
    PlainDrawState(key.width, key.height);
    const float uncovered[4] = {kUncovered, kUncovered, 0, 0};
    // Only RG carries data; pixels that no body reaches keep -1e30.
    glClearBufferfv(GL_COLOR, 0, uncovered);

    glUseProgram(mapProgram_);
    glUniformMatrix4fv(mapMvp_, 1, GL_FALSE, key.worldViewProjection.data());
    glUniform1f(mapFlip_, key.flipY ? -1.0f : 1.0f);
    // The right body is drawn last, as on screen.
    glBindVertexArray(bodyArrays[0]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, bodyVertexCount);
    glBindVertexArray(bodyArrays[1]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, bodyVertexCount);
    glBindVertexArray(0);
    glUseProgram(0);
    // OpenGL errors stay pending for the caller's check of the context.
    key_ = key;
    valid_ = true;
    return true;
}

void SphereCoordinateMap::Resolve(GLuint pictureTexture, GLuint framebuffer, const float background[4]) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Uses the size from the last Build, so Resolve is meaningful only after a successful Build
    // for this target.
    PlainDrawState(key_.width, key_.height);
    glUseProgram(resolveProgram_);
    glUniform4fv(resolveBackground_, 1, background);
    // The picture is on unit 0 and the map on unit 1; texelFetch at gl_FragCoord reads the map
    // pixel for pixel, so the target must have the key's size.
    glUniform1i(resolvePicture_, 0);
    glUniform1i(resolveBody_, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bodyLayer_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    glBindVertexArray(emptyArray_);
    // Vertex IDs 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole
    // clip square.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Both units are unbound and unit 0 is left active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

bool SphereCoordinateMap::Capture(const SphereViewKey& key, const GLuint bodyArrays[2], int bodyVertexCount,
                                  const GLuint bandArrays[2], int bandVertexCount, SphereViewMap& map) {
    if (!MakePrograms()) return false;
    if (!overProgram_) {
        overProgram_ = LinkSphereProgram(desktop_, kSphereVertexShader, kOverFragment, error_);
        if (!overProgram_) return false;
        overMvp_ = glGetUniformLocation(overProgram_, "uWorldViewProjection");
        overFlip_ = glGetUniformLocation(overProgram_, "uFlipY");
    }
    if (!captureFramebuffer_) {
        glGenFramebuffers(1, &captureFramebuffer_);
        glGenTextures(1, &captureLayer_);
    }
    glBindTexture(GL_TEXTURE_2D, captureLayer_);
    // Unlike the cache target, the capture texture is reallocated on every call.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, key.width, key.height, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, captureFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, captureLayer_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "float render targets are not offered";
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    PlainDrawState(key.width, key.height);

    // 1920 x 1080 gives 2,073,600 pixels, or 33,177,600 bytes of RGBA floats.
    const size_t pixels = size_t(key.width) * size_t(key.height);
    // Filled by the reads below, so left uninitialised.
    std::unique_ptr<float[]> rgba(new float[pixels * 4]);
    auto draw = [&](GLuint program, GLint mvp, GLint flip, const GLuint* arrays, int count, int vertices) {
        glUseProgram(program);
        glUniformMatrix4fv(mvp, 1, GL_FALSE, key.worldViewProjection.data());
        glUniform1f(flip, key.flipY ? -1.0f : 1.0f);
        for (int i = 0; i < count; ++i) {
            glBindVertexArray(arrays[i]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, vertices);
        }
        glBindVertexArray(0);
        glUseProgram(0);
    };
    auto read = [&] {
        // Each RGBA float pixel is 16 bytes, so rows are tightly packed whatever the earlier pack
        // state was.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, key.width, key.height, GL_RGBA, GL_FLOAT, rgba.get());
    };

    const float uncovered[4] = {kUncovered, kUncovered, 0, 0};
    glClearBufferfv(GL_COLOR, 0, uncovered);
    // The right body is drawn after the left one and the left band over both, as on screen.
    draw(mapProgram_, mapMvp_, mapFlip_, bodyArrays, 2, bodyVertexCount);
    // Drawn with the map program over the bodies, so the left band replaces their coordinates
    // where it reaches.
    draw(mapProgram_, mapMvp_, mapFlip_, bandArrays, 1, bandVertexCount);
    read();
    map.width = key.width;
    map.height = key.height;
    map.base.resize(pixels * 2);
    // base keeps two floats (u, v) per pixel, taken from R and G.
    for (size_t i = 0; i < pixels; ++i) {
        map.base[i * 2] = rgba[i * 4];
        map.base[i * 2 + 1] = rgba[i * 4 + 1];
    }

    // Cleared again, so the second read holds only the right band.
    glClearBufferfv(GL_COLOR, 0, uncovered);
    draw(overProgram_, overMvp_, overFlip_, bandArrays + 1, 1, bandVertexCount);
    read();
    map.over.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const bool covered = rgba[i * 4] > kViewMapUncovered;
        map.over[i * 3] = rgba[i * 4];
        map.over[i * 3 + 1] = rgba[i * 4 + 1];
        // Where the band does not reach, alpha is stored as 0 and the sentinel coordinates are
        // kept.
        map.over[i * 3 + 2] = covered ? rgba[i * 4 + 2] : 0.0f;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void SphereCoordinateMap::Release() {
    if (overProgram_) glDeleteProgram(overProgram_);
    if (captureFramebuffer_) glDeleteFramebuffers(1, &captureFramebuffer_);
    if (captureLayer_) glDeleteTextures(1, &captureLayer_);
    if (mapProgram_) glDeleteProgram(mapProgram_);
    if (resolveProgram_) glDeleteProgram(resolveProgram_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (bodyLayer_) glDeleteTextures(1, &bodyLayer_);
    if (emptyArray_) glDeleteVertexArrays(1, &emptyArray_);
    // Zeroes the deleted handles and clears valid_ and unusable_, so the next use starts from
    // scratch.
    Abandon();
}

void SphereCoordinateMap::Abandon() {
    mapProgram_ = resolveProgram_ = overProgram_ = 0;
    framebuffer_ = bodyLayer_ = emptyArray_ = 0;
    captureFramebuffer_ = captureLayer_ = 0;
    width_ = height_ = 0;
    valid_ = false;
    // A new context gets another try at float render targets.
    unusable_ = false;
}

} // namespace corvid
