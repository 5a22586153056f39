// CSphereRenderer: shows a dual-fisheye picture as the view from inside a sphere.
// It draws with OpenGL, either into a window's context (RenderToWindow, called
// while the window's context is current) or into memory through a headless EGL
// context of its own (RenderToMemory, usable with no display and from a job thread).
#pragma once

#include "platform/Outcome.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playback/SphereCamera.h"
#include "playback/SphereMesh.h"
#include "playback/SphereViewMap.h"

namespace corvid {

// A top-down 24-bit picture: bytes B, G, R per pixel, `stride` bytes per row.
struct BgrPicture {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Background of the view: opaque 0x3D grey.
inline constexpr uint32_t kSphereBackground = 0xFF3D3D3Du;

// RenderToMemory ends with kDone, kFailed, kCancelled, kCardRemoved or kDeviceLost
// (platform/Outcome.h).

class CSphereRenderer {
public:
    CSphereRenderer();
    ~CSphereRenderer();
    CSphereRenderer(const CSphereRenderer&) = delete;
    CSphereRenderer& operator=(const CSphereRenderer&) = delete;

    // Makes the headless context and its objects (nothing when they exist), then
    // prepares the view for a picture of this size (LoadPicture). False when there
    // is no usable OpenGL; Error() says why.
    bool Create(int pictureWidth, int pictureHeight);
    // Makes the objects in the OpenGL context current on the calling thread (the
    // window's), then prepares the view for the picture size.
    bool CreateInCurrentContext(int pictureWidth, int pictureHeight);
    // Deletes the window context's objects (that context must be current).
    void ReleaseWindowResources();
    // Deletes the headless context and its objects.
    void ReleaseMemoryResources();

    // A recording of this picture size was loaded: texture scale (height / width, 1),
    // ResetView, ResetCamera, BuildMesh, UpdateView.
    void LoadPicture(int pictureWidth, int pictureHeight);
    void SetTextureScale(float u, float v);

    // Fills the four strips from the texture scale and the mirror flag. Fails and
    // keeps the strips when a scale is negative.
    bool BuildMesh();
    void ResetView() { camera_.ResetView(); }
    void ResetCamera() { camera_.ResetCamera(); }
    void UpdateView() { camera_.UpdateView(); }
    uint32_t ViewStateFlags() const { return camera_.ViewStateFlags(); }

    // User commands of the picture's context menu and wheel.
    void ToggleMirror();        // 505 "左右反転"
    void ToggleUpsideDown();    // 506 "上下反転"
    void SwapFrontBack();       // 507 "前後反転"
    void ZoomIn();              // 508 "拡大"
    void ZoomOut();             // 509 "縮小"
    void ResetToStandard();     // 501 "標準に戻す"
    // Wheel turned towards the user: zoom + 0.1, away: zoom - 0.1.
    void ZoomWheel(bool towardsUser);
    // Menu greying: "拡大" is off at zoom <= 0.1, "縮小" at zoom >= pi.
    bool CanZoomIn() const { return camera_.zoom > kMinZoom; }
    bool CanZoomOut() const { return camera_.zoom < kMaxZoom; }

    // View state file ("pcdv.dat"); loading rebuilds the strips when it sets mirror.
    bool LoadViewState(const std::string& path);
    bool SaveViewState(const std::string& path) const;

    // Draws the picture through the sphere into `framebuffer` (0: the default one)
    // of the current window context, with a target of the given size. False when
    // the window objects are missing or the picture is unusable.
    bool RenderToWindow(const BgrPicture& picture, int targetWidth, int targetHeight,
                        unsigned framebuffer = 0);

    // Draws the picture into a width x height target of the headless context and
    // copies it into the export buffer as top-down BGRA rows (width * 4 bytes each).
    // Between drawing and copying, `poll` (when given) may take one waiting message
    // from the caller's queue: a cancel returns 2, a card removal 4, without copying.
    // 0 done, 1 failed, 8 the context was lost (the objects are made again on the
    // next call).
    uint8_t RenderToMemory(const BgrPicture& picture, int width, int height,
                           const std::function<uint8_t()>& poll = {});
    // The second render in a row of the same view (transform, strips and target
    // size, per context) draws the bodies into a coordinate map of the view; that
    // render and the later ones of the view sample the picture through the map in
    // one full-screen pass and draw the seam bands over it, which shows the same
    // picture as drawing the strips. Any change of the view draws the strips again.
    // On by default; off draws every render directly.
    void SetViewCacheEnabled(bool enabled) { viewCache_ = enabled; }
    bool ViewCacheEnabled() const { return viewCache_; }
    // True when the last render went through the cached coordinate map.
    bool LastRenderCached() const { return lastRenderCached_; }

    // Draws the current view's texture coordinates for a width x height memory
    // render (the same view RenderToMemory shows) into `map`, for sampling many
    // pictures of the view without drawing each (SphereRemap.h). 0 done, 1 failed
    // (no float render targets, no context), 8 the context was lost.
    uint8_t CaptureViewMap(int width, int height, SphereViewMap& map);
    // Changes with every rebuild of the strips (a view map depends on them and on
    // the camera's transform).
    uint64_t MeshGeneration() const { return meshGeneration_; }

    const std::vector<uint8_t>& ExportBuffer() const { return exportBuffer_; }
    size_t ExportByteCount() const { return exportBuffer_.size(); }
    void FreeExportBuffer();

    CSphereCamera& Camera() { return camera_; }
    const CSphereCamera& Camera() const { return camera_; }
    const SphereMesh& Mesh() const { return mesh_; }
    const std::string& Error() const { return error_; }

private:
    struct Gl;
    CSphereCamera camera_;
    SphereMesh mesh_;
    uint64_t meshGeneration_ = 0;
    bool viewCache_ = true;
    bool lastRenderCached_ = false;
    std::vector<uint8_t> exportBuffer_;
    std::string error_;
    std::unique_ptr<Gl> gl_;
};

} // namespace corvid
