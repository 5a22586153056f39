/*
 * Draws the sphere view along two routes, each with its own set of OpenGL objects kept in the Gl
 * holder: a headless EGL context that the renderer owns, and whatever window context is current on
 * the calling thread. Both routes share the camera and the strips. Every successful strip rebuild
 * advances meshGeneration_, which is passed to every mesh upload and view key. Memory renders make
 * the headless context current, draw, optionally poll the caller, read back and release the
 * context. On a lost context the objects are abandoned, not deleted. Window renders put back the
 * caller's framebuffer binding and viewport afterwards.
 */
#include "playback/SphereRenderer.h"

#include "playback/SphereRendererEgl.h"
#include "playback/SphereRendererGl.h"
#include "playback/ViewState.h"

namespace corvid {

// OpenGL objects belong to the context that made them, so each route keeps its own set: memory's
// objects are usable only while headless is current, window's only while the window's context is.
struct CSphereRenderer::Gl {
    EglHeadlessContext headless;
    SphereGl memory;   // objects of the headless context
    SphereGl window;   // objects of the window's context
};

CSphereRenderer::CSphereRenderer() : gl_(std::make_unique<Gl>()) {}

// Only the headless side is freed here; deleting the window objects needs the window's context
// current (ReleaseWindowResources).
CSphereRenderer::~CSphereRenderer() { ReleaseMemoryResources(); }

bool CSphereRenderer::Create(int pictureWidth, int pictureHeight) {
    // An already open context is reused, so a second Create skips Open.
    if (!gl_->headless.IsOpen() && !gl_->headless.Open()) {
        error_ = gl_->headless.Error();
        return false;
    }
    bool lost = false;
    if (!gl_->headless.MakeCurrent(lost)) {
        error_ = gl_->headless.Error();
        return false;
    }
    // The context is released whether or not the objects were made, so a failed Create never
    // leaves the thread holding it.
    const bool ok = gl_->memory.Create();
    if (!ok) error_ = gl_->memory.Error();
    gl_->headless.ReleaseCurrent();
    if (!ok) return false;
    LoadPicture(pictureWidth, pictureHeight);
    return true;
}

bool CSphereRenderer::CreateInCurrentContext(int pictureWidth, int pictureHeight) {
    if (!gl_->window.Create()) {
        error_ = gl_->window.Error();
        return false;
    }
    LoadPicture(pictureWidth, pictureHeight);
    return true;
}

void CSphereRenderer::ReleaseWindowResources() { gl_->window.Release(); }

void CSphereRenderer::ReleaseMemoryResources() {
    if (!gl_->headless.IsOpen()) return;
    bool lost = false;
    // Objects that cannot be reached through a current context cannot be deleted, so they are only
    // forgotten before the context closes.
    if (gl_->headless.MakeCurrent(lost)) gl_->memory.Release();
    else gl_->memory.Abandon();
    gl_->headless.Close();
}

void CSphereRenderer::LoadPicture(int pictureWidth, int pictureHeight) {
    // A 3840 x 1920 picture gives a u scale of 0.5 and a v scale of 1; a zero or negative size
    // keeps the previous scale.
    if (pictureWidth > 0 && pictureHeight > 0)
        SetTextureScale(float(pictureHeight) / float(pictureWidth), 1.0f);
    ResetView();
    ResetCamera();
    BuildMesh();
    UpdateView();
}

void CSphereRenderer::SetTextureScale(float u, float v) {
    camera_.uScale = u;
    camera_.vScale = v;
}

bool CSphereRenderer::BuildMesh() {
    // A failed build keeps both the old strips and the old generation, so view keys made from them
    // still match.
    if (!BuildSphereMesh(camera_.uScale, camera_.vScale, camera_.mirrored, mesh_)) return false;
    ++meshGeneration_;
    return true;
}

void CSphereRenderer::ToggleMirror() {
    camera_.mirrored = !camera_.mirrored;
    // The mirror flag is passed into the strip builder, so toggling it requires new strips.
    BuildMesh();
    camera_.ClearDrag();
    camera_.UpdateView();
}

void CSphereRenderer::ToggleUpsideDown() {
    camera_.upsideDown = !camera_.upsideDown;
    BuildMesh();
    camera_.ApplyUpsideDownDrags();
}

void CSphereRenderer::SwapFrontBack() { camera_.SwapFrontBack(); }
void CSphereRenderer::ZoomIn() { camera_.ZoomBy(-0.5f); }
void CSphereRenderer::ZoomOut() { camera_.ZoomBy(0.5f); }
void CSphereRenderer::ZoomWheel(bool towardsUser) { camera_.ZoomBy(towardsUser ? 0.1f : -0.1f); }

void CSphereRenderer::ResetToStandard() {
    camera_.ResetView();
    // The flags are cleared before BuildMesh so that the new strips are built unmirrored and
    // upright.
    camera_.mirrored = false;
    camera_.upsideDown = false;
    camera_.ResetCamera();
    BuildMesh();
    camera_.ResetView();
    camera_.UpdateView();
}

bool CSphereRenderer::LoadViewState(const std::string& path) {
    const bool wasMirrored = camera_.mirrored;
    if (!corvid::LoadViewState(path, camera_)) return false;
    // An empty mesh is left for the next render to build.
    if (camera_.mirrored != wasMirrored && !mesh_.leftBody.empty()) BuildMesh();
    return true;
}

bool CSphereRenderer::SaveViewState(const std::string& path) const {
    return corvid::SaveViewState(path, camera_);
}

bool CSphereRenderer::RenderToWindow(const BgrPicture& picture, int targetWidth, int targetHeight,
                                     unsigned framebuffer) {
    if (targetWidth <= 0 || targetHeight <= 0) return false;
    // After a lost context the objects are made again in the window's new context.
    if (!gl_->window.Ready() && !gl_->window.Create()) {
        error_ = gl_->window.Error();
        return false;
    }
    // A render that starts with no strips builds them first and fails if that build fails.
    if (mesh_.leftBody.empty() && !BuildMesh()) return false;

    // The draw changes the viewport and the framebuffer binding; both are saved here and put back
    // below for the window's own drawing.
    GLint viewport[4] = {};
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);

    // Reset first, so a failed upload reports an uncached render.
    lastRenderCached_ = false;
    gl_->window.UploadMesh(mesh_, meshGeneration_);
    const bool ok = gl_->window.UploadPicture(picture);
    if (ok) {
        const SphereViewKey key{camera_.WorldViewProjection(), meshGeneration_, targetWidth, targetHeight, false};
        gl_->window.DrawView(key, framebuffer, viewCache_);
        lastRenderCached_ = gl_->window.LastDrawCached();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    // Errors are checked after the state is put back; abandoning makes Ready() false, so the next
    // call makes the objects again in the new context.
    if (SphereGl::TakeErrorsContextLost()) {
        gl_->window.Abandon();
        error_ = "the window's OpenGL context was lost";
        return false;
    }
    return ok;
}

uint8_t CSphereRenderer::RenderToMemory(const BgrPicture& picture, int width, int height,
                                        const std::function<uint8_t()>& poll) {
    // Cleared before any early return, so a failed call never reports a cached render.
    lastRenderCached_ = false;
    if (width <= 0 || height <= 0 || !picture.data) return kFailed;
    if (!gl_->headless.IsOpen() && !gl_->headless.Open()) {
        error_ = gl_->headless.Error();
        return kFailed;
    }
    // Returns kDeviceLost (8) even when the fresh context or its objects could not be made; in
    // that case the next call opens one.
    auto contextLost = [&] {
        // Everything of the old context is gone; make a fresh one at once when we
        // can, else the next call tries.
        gl_->memory.Abandon();
        gl_->headless.Close();
        error_ = "the OpenGL context was lost";
        bool lostAgain = false;
        if (gl_->headless.Open() && gl_->headless.MakeCurrent(lostAgain)) {
            gl_->memory.Create();
            gl_->headless.ReleaseCurrent();
        }
        return kDeviceLost;
    };

    bool lost = false;
    if (!gl_->headless.MakeCurrent(lost)) {
        // Only a reported loss goes through contextLost; any other failure to make the context
        // current is an ordinary failure.
        if (lost) return contextLost();
        error_ = gl_->headless.Error();
        return kFailed;
    }
    if (!gl_->memory.Ready() && !gl_->memory.Create()) {
        error_ = gl_->memory.Error();
        gl_->headless.ReleaseCurrent();
        return kFailed;
    }
    if (mesh_.leftBody.empty()) BuildMesh();

    uint8_t result = kDone;
    gl_->memory.UploadMesh(mesh_, meshGeneration_);
    if (!gl_->memory.UploadPicture(picture) || !gl_->memory.BindTarget(width, height)) {
        // An upload can fail without setting an error, which yields the generic message.
        error_ = gl_->memory.Error().empty() ? "unusable picture" : gl_->memory.Error();
        result = kFailed;
    } else {
        const SphereViewKey key{camera_.WorldViewProjection(), meshGeneration_, width, height, true};
        gl_->memory.DrawView(key, gl_->memory.TargetFramebuffer(), viewCache_);
        if (SphereGl::TakeErrorsContextLost()) return contextLost();
        lastRenderCached_ = gl_->memory.LastDrawCached();
        // Polling sits between drawing and copying; a cancel (2) or card removal (4) skips the
        // read, and exportBuffer_ keeps its previous contents.
        const uint8_t message = poll ? poll() : 0;
        if (message == kCancelled || message == kCardRemoved) {
            result = message;
        } else {
            // The product is taken in size_t: 1920 x 1080 gives 8,294,400 bytes.
            exportBuffer_.assign(size_t(width) * size_t(height) * 4, 0);
            gl_->memory.ReadTarget(width, height, exportBuffer_.data());
            if (SphereGl::TakeErrorsContextLost()) {
                exportBuffer_.clear();
                return contextLost();
            }
        }
    }
    // The default framebuffer is bound again before the context is released.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_->headless.ReleaseCurrent();
    return result;
}

uint8_t CSphereRenderer::CaptureViewMap(int width, int height, SphereViewMap& map) {
    if (width <= 0 || height <= 0) return kFailed;
    if (!gl_->headless.IsOpen() && !gl_->headless.Open()) {
        error_ = gl_->headless.Error();
        return kFailed;
    }
    bool lost = false;
    // Unlike RenderToMemory, no fresh context is made here on a loss.
    if (!gl_->headless.MakeCurrent(lost)) {
        error_ = gl_->headless.Error();
        return lost ? kDeviceLost : kFailed;
    }
    uint8_t result = kDone;
    if (!gl_->memory.Ready() && !gl_->memory.Create()) {
        error_ = gl_->memory.Error();
        result = kFailed;
    } else {
        if (mesh_.leftBody.empty()) BuildMesh();
        gl_->memory.UploadMesh(mesh_, meshGeneration_);
        const SphereViewKey key{camera_.WorldViewProjection(), meshGeneration_, width, height, true};
        if (!gl_->memory.CaptureView(key, map)) {
            error_ = gl_->memory.Error();
            result = kFailed;
        }
        // The check runs even after a failed capture, so a loss is reported as 8, not 1.
        if (SphereGl::TakeErrorsContextLost()) {
            gl_->memory.Abandon();
            gl_->headless.Close();
            error_ = "the OpenGL context was lost";
            return kDeviceLost;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_->headless.ReleaseCurrent();
    return result;
}

void CSphereRenderer::FreeExportBuffer() {
    exportBuffer_.clear();
    // clear alone keeps the capacity; this also returns the memory.
    exportBuffer_.shrink_to_fit();
}

} // namespace corvid
