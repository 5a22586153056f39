// Exports whose renderer samples the decoder's planes itself skip the BGR
// pictures: for the life of this scope the session decodes into planes only (its
// bitmap is left as it was), when the renderer takes the recording's pictures at
// the export size and the caller allows it.
#pragma once

#include "jobs/FrameRenderer.h"
#include "playback/JpegEncoder.h"
#include "playback/ViewerSession.h"

namespace corvid {

class CPlanesScope {
public:
    CPlanesScope(CViewerSession& session, IFrameRenderer& renderer, bool allowed)
        : session_(session),
          before_(session.video.PlanesOnly()),
          on_(allowed && renderer.TakesPlanes(int(session.params.pictureWidth), int(session.params.pictureHeight),
                                              kJpegWidth, kJpegHeight)) {
        session_.SetDecodePlanesOnly(on_);
    }
    ~CPlanesScope() { session_.SetDecodePlanesOnly(before_); }
    CPlanesScope(const CPlanesScope&) = delete;
    CPlanesScope& operator=(const CPlanesScope&) = delete;
    bool On() const { return on_; }

private:
    CViewerSession& session_;
    bool before_;
    bool on_;
};

} // namespace corvid
