// What the playback controller drives: the frames of the open recording, the sound
// output and a periodic timer. The player thread that owns the controller binds them
// to the viewer session, the sound output and its own tick deadline.
#pragma once

#include <cstdint>

namespace corvid {

// The viewer session, bound to the open recording's kind.
class IPlaybackFrames {
public:
    virtual ~IPlaybackFrames() = default;
    virtual bool ShowFrame(uint32_t f) = 0;    // sequential decode + picture + info texts
    virtual bool SeekFrame(uint32_t f) = 0;    // random access decode + picture + info
    virtual bool DecodeOnly(uint32_t f) = 0;   // feed the decoder, no picture
    virtual bool DecodeRandom(uint32_t f) = 0; // random access picture (night toggle)
    // Refreshes the info texts of f without decoding: >0 key picture size, 0 not a key
    // frame, -1 unknown.
    virtual int64_t UpdateFrameInfoForSkip(uint32_t f) = 0;
    virtual void SetNight(bool on) = 0;        // the video stream's night flag
};

// The sound output as the controller sees it.
class ISoundControl {
public:
    virtual ~ISoundControl() = default;
    virtual bool Ready() const = 0;            // prepared and running
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void SeekTo(uint32_t frame) = 0;   // next sound frame = frame, its sound written now
    virtual void SetVolume(int hundredthsDb) = 0;
};

// A periodic timer; its owner calls OnTick() every period.
class IPlaybackTimer {
public:
    virtual ~IPlaybackTimer() = default;
    virtual void Start(uint32_t periodMs) = 0; // (re)starts with this period
    virtual void Kill() = 0;
    virtual bool Running() const = 0;
};

} // namespace corvid
