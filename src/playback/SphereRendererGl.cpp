/*
 * Holds the OpenGL objects that draw a textured sphere from four triangle strips: two bodies and
 * two seam bands. Create checks the context version, links one program and makes four vertex
 * arrays, each over its own buffer, and one picture texture; UploadMesh and UploadPicture fill
 * them. Draw clears the target, draws the bodies unblended, then the bands with their blends, all
 * between BeginStrips and EndStrips. DrawView adds a coordinate-map cache: once a view has been
 * drawn twice in a row, its body pixels come through the map and only the bands are drawn.
 * BindTarget and ReadTarget manage a renderbuffer-backed framebuffer for reading pixels back.
 */
#include "playback/SphereRendererGl.h"

#include <cstring>
#include <vector>

#include "playback/SphereRenderer.h"

namespace corvid {

// The picture's bytes B, G, R are uploaded as an RGB texture, so the shader reads
// the colour back as .bgr. Band colours arrive as the bytes of an ARGB word (B, G,
// R, A in memory) and are swizzled the same way.
const char* const kSphereVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uWorldViewProjection;
uniform float uFlipY;
out vec2 vTexCoord;
out vec4 vColour;
void main() {
    // The matrix is stored for row vectors; read column-major it is its transpose,
    // so matrix * column vector gives the row-vector product.
    vec4 p = uWorldViewProjection * vec4(aPosition, 1.0);
    // Depth runs 0..1 in the source convention and -1..1 here.
    p.z = 2.0 * p.z - p.w;
    p.y *= uFlipY;
    gl_Position = p;
    vTexCoord = aTexCoord;
    vColour = aColour.zyxw;
}
)";

namespace {

// Written without a #version line; LinkSphereProgram puts the header for the context in front.
// uMode 0 is used for bodies, any other value for bands.
const char* kFragmentBody = R"(
uniform sampler2D uTexture;
uniform int uMode;
in vec2 vTexCoord;
in vec4 vColour;
out vec4 fragColour;
void main() {
    vec3 t = texture(uTexture, vTexCoord).bgr;
    // Bodies show the texture. Bands modulate it by the vertex colour and take the
    // vertex alpha (the picture itself is opaque): white for the left band, whose
    // blend replaces; premultiplied for the right band, whose blend lays it over.
    if (uMode == 0) fragColour = vec4(t, 1.0);
    else fragColour = vec4(t * vColour.rgb, vColour.a);
}
)";

// Returns 0 and puts the log in error on failure; the log buffer is zeroed and filled to at most
// 1023 bytes, so it stays terminated.
GLuint CompileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// 0x3D / 255 is about 0.239, used for red, green and blue alike.
constexpr float kBackground = float(0x3D) / 255.0f;   // 0xFF3D3D3D

} // namespace

// ES 3.0 fragment shaders have no default float precision, so the ES header declares one.
std::string SphereShaderHeader(bool desktop) {
    return desktop ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

// On any failure error is overwritten and 0 returned. The shaders are flagged for deletion right
// after linking; they stay alive while attached to the program.
GLuint LinkSphereProgram(bool desktop, const char* vertexBody, const char* fragmentBody, std::string& error) {
    const std::string header = SphereShaderHeader(desktop);
    GLuint vs = CompileShader(GL_VERTEX_SHADER, header + vertexBody, error);
    if (!vs) return 0;
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, header + fragmentBody, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        error = std::string("program: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Reads at most 16 queued errors, so the loop cannot run on without end; any one of them being
// GL_CONTEXT_LOST makes the result true.
bool SphereGl::TakeErrorsContextLost() {
    bool lost = false;
    for (int i = 0; i < 16; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (e == GL_CONTEXT_LOST) lost = true;
    }
    return lost;
}

bool SphereGl::Create() {
    if (Ready()) return true;
    // epoxy_gl_version gives major * 10 + minor, e.g. 33 for 3.3 and 30 for ES 3.0.
    desktop_ = epoxy_is_desktop_gl();
    const int version = epoxy_gl_version();
    if ((desktop_ && version < 33) || (!desktop_ && version < 30)) {
        error_ = "OpenGL 3.3 or OpenGL ES 3.0 is needed, the context offers " + std::to_string(version);
        return false;
    }
    if (!Compile()) return false;

    // Arrays and buffers 0 and 1 hold bodies (BodyVertex), 2 and 3 bands (BandVertex); vertex
    // array i reads buffer i. Band colours are four normalised bytes, so 255 reads as 1.0; bodies
    // turn attribute 1 off.
    glGenVertexArrays(4, vertexArrays_);
    glGenBuffers(4, buffers_);
    for (int i = 0; i < 4; ++i) {
        const bool band = i >= 2;
        const GLsizei stride = band ? sizeof(BandVertex) : sizeof(BodyVertex);
        glBindVertexArray(vertexArrays_[i]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[i]);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(2);
        if (band) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<void*>(offsetof(BandVertex, argb)));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(BandVertex, u)));
        } else {
            glDisableVertexAttribArray(1);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(BodyVertex, u)));
        }
    }
    // Unbinding the vertex array keeps later attribute calls from changing array 3.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Clamping stops samples at the picture's edge from wrapping to the opposite edge. The texture
    // gets its storage in the first UploadPicture.
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    meshUploaded_ = false;
    // On a GL error the comma expression sets the message, deletes what was made and yields false.
    return glGetError() == GL_NO_ERROR || (error_ = "OpenGL objects could not be made", Release(), false);
}

bool SphereGl::Compile() {
    program_ = LinkSphereProgram(desktop_, kSphereVertexShader, kFragmentBody, error_);
    if (!program_) return false;
    // A location is -1 when the uniform is absent from the linked program; glUniform calls on -1
    // are ignored.
    mvpLocation_ = glGetUniformLocation(program_, "uWorldViewProjection");
    modeLocation_ = glGetUniformLocation(program_, "uMode");
    flipLocation_ = glGetUniformLocation(program_, "uFlipY");
    textureLocation_ = glGetUniformLocation(program_, "uTexture");
    return true;
}

void SphereGl::Release() {
    // Each name is deleted only when nonzero, and Abandon then zeroes them all, so a second
    // Release does nothing.
    if (program_) glDeleteProgram(program_);
    if (vertexArrays_[0]) glDeleteVertexArrays(4, vertexArrays_);
    if (buffers_[0]) glDeleteBuffers(4, buffers_);
    if (texture_) glDeleteTextures(1, &texture_);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colourBuffer_) glDeleteRenderbuffers(1, &colourBuffer_);
    coordinateMap_.Release();
    Abandon();
}

void SphereGl::Abandon() {
    program_ = 0;
    std::memset(vertexArrays_, 0, sizeof vertexArrays_);
    std::memset(buffers_, 0, sizeof buffers_);
    texture_ = framebuffer_ = colourBuffer_ = 0;
    textureWidth_ = textureHeight_ = targetWidth_ = targetHeight_ = 0;
    meshUploaded_ = false;
    coordinateMap_.Abandon();
    lastViewDrawn_ = lastDrawCached_ = false;
}

void SphereGl::UploadMesh(const SphereMesh& mesh, uint64_t generation) {
    // meshUploaded_ is false after Create or Abandon, so the first call uploads even when the
    // generation matches the old one.
    if (meshUploaded_ && generation == meshGeneration_) return;
    auto upload = [](GLuint buffer, const void* data, size_t bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    };
    upload(buffers_[0], mesh.leftBody.data(), mesh.leftBody.size() * sizeof(BodyVertex));
    upload(buffers_[1], mesh.rightBody.data(), mesh.rightBody.size() * sizeof(BodyVertex));
    upload(buffers_[2], mesh.leftBand.data(), mesh.leftBand.size() * sizeof(BandVertex));
    upload(buffers_[3], mesh.rightBand.data(), mesh.rightBand.size() * sizeof(BandVertex));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    meshGeneration_ = generation;
    meshUploaded_ = true;
}

bool SphereGl::UploadPicture(const BgrPicture& picture) {
    // Rejects a null buffer, a non-positive size, or rows shorter than width * 3 bytes.
    if (!picture.data || picture.width <= 0 || picture.height <= 0 || picture.stride < picture.width * 3)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // RGB rows need not be multiples of 4 bytes: width 5 gives 15-byte rows, which the default
    // alignment of 4 would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> packed;
    const uint8_t* pixels = picture.data;
    if (picture.stride != picture.width * 3) {
        // A stride that holds whole pixels becomes a row length, e.g. stride 3072 gives 1024
        // pixels per row; a stride such as 3001 is repacked row by row into width * 3 bytes.
        if (picture.stride % 3 == 0) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.stride / 3);
        } else {
            packed.resize(size_t(picture.width) * 3 * size_t(picture.height));
            for (int y = 0; y < picture.height; ++y)
                std::memcpy(&packed[size_t(y) * picture.width * 3], picture.data + size_t(y) * picture.stride,
                            size_t(picture.width) * 3);
            pixels = packed.data();
        }
    }
    // Storage is made again only when the size changes; a picture of the same size replaces the
    // pixels in place.
    if (picture.width != textureWidth_ || picture.height != textureHeight_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, picture.width, picture.height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, pixels);
        textureWidth_ = picture.width;
        textureHeight_ = picture.height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE,
                        pixels);
    }
    // The unpack state is put back to the defaults so later uploads on this context read rows as
    // usual.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void SphereGl::Draw(const Mat4& worldViewProjection, bool flipY) {
    // The sphere is seen from a point on itself, so every view ray meets it once:
    // no depth test is needed, and the two coinciding bands blend without fighting.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(kBackground, kBackground, kBackground, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Bodies are drawn with blending off, so they overwrite the cleared target. Each draw uses the
    // fixed vertex counts, so the uploaded mesh must hold at least that many vertices per strip.
    BeginStrips(worldViewProjection, flipY);
    glDisable(GL_BLEND);
    glUniform1i(modeLocation_, 0);
    glBindVertexArray(vertexArrays_[0]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kBodyVertexCount);
    glBindVertexArray(vertexArrays_[1]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kBodyVertexCount);
    DrawBands();
    EndStrips();
}

void SphereGl::BeginStrips(const Mat4& worldViewProjection, bool flipY) {
    // The picture keeps an opaque alpha; only colour takes part in the blends.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glUseProgram(program_);
    glUniformMatrix4fv(mvpLocation_, 1, GL_FALSE, worldViewProjection.data());
    // -1 negates clip-space y, turning the picture upside down in the target.
    glUniform1f(flipLocation_, flipY ? -1.0f : 1.0f);
    glUniform1i(textureLocation_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
}

void SphereGl::DrawBands() {
    glEnable(GL_BLEND);
    // Left band: ONE, ZERO writes the shader output as it is, replacing the body beneath.
    glBlendFunc(GL_ONE, GL_ZERO);
    glUniform1i(modeLocation_, 1);
    glBindVertexArray(vertexArrays_[2]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kBandVertexCount);

    // Right band, premultiplied over: result = src + dst * (1 - a); with a = 0.25, src 0.15 and
    // dst 0.8, 0.15 + 0.8 * 0.75 = 0.75.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniform1i(modeLocation_, 2);
    glBindVertexArray(vertexArrays_[3]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kBandVertexCount);
    glDisable(GL_BLEND);
}

void SphereGl::EndStrips() {
    // Unbinds what BeginStrips bound and turns alpha writes back on.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Three paths: the map already holds this key; or the same key came last, was drawn directly, and
// the map builds successfully (Build runs only when the checks before it pass); otherwise a direct
// draw.
void SphereGl::DrawView(const SphereViewKey& key, GLuint framebuffer, bool useCache) {
    lastDrawCached_ = false;
    if (!useCache) {
        coordinateMap_.Invalidate();
        lastViewDrawn_ = false;
    } else if (coordinateMap_.Holds(key) ||
               (lastViewDrawn_ && key == lastView_ && coordinateMap_.Usable() &&
                coordinateMap_.Build(key, vertexArrays_, kBodyVertexCount))) {
        const float background[4] = {kBackground, kBackground, kBackground, 1.0f};
        // Resolve is given the texture, the target and the background colour; the bands are then
        // drawn directly over its result.
        coordinateMap_.Resolve(texture_, framebuffer, background);
        BeginStrips(key.worldViewProjection, key.flipY);
        DrawBands();
        EndStrips();
        lastDrawCached_ = true;
        return;
    }
    // A new view (or no cache): draw the strips. The view is kept so that the next
    // call with the same one builds the map.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, key.width, key.height);
    Draw(key.worldViewProjection, key.flipY);
    lastView_ = key;
    // With useCache false this stays false, so no map is ever built from a direct draw without
    // cache.
    lastViewDrawn_ = useCache;
}

bool SphereGl::CaptureView(const SphereViewKey& key, SphereViewMap& map) {
    // vertexArrays_ + 2 passes the two band arrays; on failure the map's error text is copied.
    if (!coordinateMap_.Capture(key, vertexArrays_, kBodyVertexCount, vertexArrays_ + 2, kBandVertexCount, map)) {
        error_ = coordinateMap_.Error();
        return false;
    }
    return true;
}

// Both objects are made on the first call only; storage is reallocated only on a size change.
bool SphereGl::BindTarget(int width, int height) {
    if (!framebuffer_) {
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(1, &colourBuffer_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (width != targetWidth_ || height != targetHeight_) {
        glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer_);
        targetWidth_ = width;
        targetHeight_ = height;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "the framebuffer object is incomplete";
        // Zeroing the size makes the next call specify storage again even with the same width and
        // height.
        targetWidth_ = targetHeight_ = 0;
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void SphereGl::ReadTarget(int width, int height, uint8_t* out) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Desktop OpenGL reads BGRA directly; ES is read as RGBA and bytes 0 and 2 of each pixel
    // swapped, e.g. R, G, B, A becomes B, G, R, A.
    if (desktop_) {
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    } else {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        const size_t n = size_t(width) * size_t(height);
        for (size_t i = 0; i < n; ++i) std::swap(out[i * 4], out[i * 4 + 2]);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

} // namespace corvid
