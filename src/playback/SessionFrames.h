// The viewer session as the playback controller drives it: every fetch goes to the
// session with the open recording's kind, and a fetch that made a new picture is
// remembered so that the player hands the picture on only when it changed.
#pragma once

#include <cstdint>

#include "playback/PlaybackPorts.h"

namespace corvid {

class CViewerSession;

class CSessionFrames : public IPlaybackFrames {
public:
    explicit CSessionFrames(CViewerSession& session) : session_(session) {}

    void SetKind(uint8_t kind) { kind_ = kind; }

    bool ShowFrame(uint32_t f) override;
    bool SeekFrame(uint32_t f) override;
    bool DecodeOnly(uint32_t f) override;
    bool DecodeRandom(uint32_t f) override;
    int64_t UpdateFrameInfoForSkip(uint32_t f) override;
    void SetNight(bool on) override;

    // True once after a fetch that replaced the session's picture.
    bool TakePictureChanged();

private:
    bool Picture(bool fetched);

    CViewerSession& session_;
    uint8_t kind_ = 0;
    bool pictureChanged_ = false;
};

} // namespace corvid
