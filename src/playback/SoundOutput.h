// The sound of an event or continuous recording, played through a looping ring
// buffer that paces the picture.
//
// The ring holds S seconds of PCM (2 s at 30 frames per second, else 4) and is cut
// into N = r × S intervals of I bytes, one frame of sound each. The audio device pulls
// the ring on its own thread; each time it has consumed one interval it posts
// WM_SOUND_PLAYED to the player with wParam = the running count of such
// notifications. The player thread answers with OnNotification(count), which loads
// the next frame's sound through loadChunk and writes it at the write position W;
// the returned number is how many sound ticks the playback controller counts.
//
// Threads: every member except the device's pull runs on the player thread, which is
// also the only thread that may read the viewer session (loadChunk). The pull only
// reads the ring; both sides meet under one mutex, and the sink is never stopped or
// started while that mutex is held.
//
// Positions are kept as 64-bit byte counts that only grow (the ring offset is the
// count modulo B), so "the device has passed W" is never confused with "W is a whole
// ring ahead".
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Messages.h"
#include "playback/PlaybackPorts.h"
#include "playback/SoundSink.h"

namespace corvid {

class CSoundOutput : public ISoundControl {
public:
    // The sink and the player must outlive this object.
    CSoundOutput(ISoundSink& sink, IMessageTarget& player);
    ~CSoundOutput() override;
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    // Loads frame f's sound bytes into chunk (the session's LoadSoundChunk + copy); false: play silence for that frame.
    std::function<bool(uint32_t frame, std::vector<uint8_t>& chunk)> loadChunk;
    // r = frames per second when seconds per step is 1, else 1; rate code in 100 Hz; frameCount stops the loading at frameCount + N as described.
    bool Prepare(uint8_t rate, uint16_t sampleRateCode, uint8_t channels, uint8_t bitsPerSample, uint32_t frameCount);
    uint32_t OnNotification(uint64_t runningCount);   // player thread; returns ticks to count (0 before the first wrap)
    bool Ready() const override; void Start() override; void Pause() override;
    void SeekTo(uint32_t frame) override; void SetVolume(int hundredthsDb) override;
    void Finish();               // silence, stop, release (no sleeps needed: Stop() guarantees the callback is out)
    // Inspection for tests and statistics
    uint32_t BufferSize() const; uint32_t Interval() const; uint16_t Notifications() const;
    uint32_t WritePosition() const; uint32_t ResumePosition() const; uint32_t Lead() const;
    bool Playing() const; bool Started() const; uint32_t NextFrame() const;
    // The frame (with fraction) whose sound the device is playing now, -1 when it plays silence that belongs to no frame.
    // (The lead after a pause, a gap after W was moved, past the recording's end, and whenever
    // it is not playing. A frame without sound keeps its number.) "Now" is the next byte the
    // device takes, a device buffer (about 10 ms) ahead of the speakers.
    double AudioClockFrame() const;
    uint64_t LostFrames() const;  // intervals the device reached before their sound was written (resyncs while playing)

    uint32_t PlayPosition() const;        // ring offset of the next byte the device takes
    uint64_t NotificationCount() const;   // notifications posted since Prepare
    bool Resynced() const;                // W was moved to catch up with the device
    int Volume() const;                   // last volume set, hundredths of a decibel
    SoundFormat Format() const;

private:
    struct Span {                          // where one frame's sound lies in the byte stream
        uint64_t begin = 0, end = 0;
        uint32_t frame = 0;
    };

    void Pull(uint8_t* out, size_t bytes);   // device thread
    // The frame's sound, or one interval of silence when it has none (player thread).
    void LoadFrame(uint32_t frame, std::vector<uint8_t>& chunk) const;
    // With mutex_ held: copy n bytes of chunk to W and advance W.
    void PutLocked(const std::vector<uint8_t>& chunk, size_t n, uint32_t frame);
    void FillLocked(uint64_t at, uint64_t n);
    void CopyOutLocked(uint8_t* out, size_t n) const;
    // Loads and writes frames until the device has two intervals of sound ahead.
    void TopUp();

    ISoundSink& sink_;
    IMessageTarget& player_;

    mutable std::mutex mutex_;
    SoundFormat format_;
    uint32_t blockAlign_ = 1;
    uint8_t silence_ = 0x80;
    std::vector<uint8_t> ring_;
    uint32_t bufferSize_ = 0;      // B
    uint32_t interval_ = 0;        // I
    uint16_t notifications_ = 0;   // N
    uint32_t lead_ = 1;            // intervals between resume position and W after a pause
    uint64_t play_ = 0;            // next byte the device takes
    uint64_t write_ = 0;           // W
    uint64_t resume_ = 0;          // where the device resumes after a pause
    uint64_t posted_ = 0;          // notifications posted by the device
    uint64_t handled_ = 0;         // notifications answered by OnNotification
    uint64_t staleUpTo_ = 0;       // notifications at or below this are from before a stop
    uint64_t lost_ = 0;
    uint32_t frameCount_ = 0;
    uint64_t loadLimit_ = 0;       // frame count + N
    uint32_t nextFrame_ = 0;
    bool ready_ = false;
    bool playing_ = false;
    bool started_ = false;
    bool wrapped_ = false;         // W has reached the ring's end once since Prepare
    bool resynced_ = false;
    int volume_ = 0;
    double gain_ = 1.0;
    std::deque<Span> spans_;

    std::vector<uint8_t> chunk_;   // player thread only
};

} // namespace corvid
