// CPlayer: the thread that plays the open recording. It owns the playback controller
// and the sound output, and while a recording is attached it is the only thread that
// uses the viewer session. Window commands arrive as posted messages; the thread waits
// on its queue until the next timer deadline, so its loop is the playback timer.
// After every change it publishes a snapshot (frame, mode, texts, picture) and wakes
// the window once; the window takes the newest snapshot when it gets to it and never
// waits on the player.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackPicture.h"
#include "playback/PlaybackStats.h"
#include "playback/SessionFrames.h"
#include "playback/SoundOutput.h"
#include "playback/ViewerSessionFrames.h"

namespace corvid {

class CViewerSession;
class ISoundSink;

// Commands the player takes besides the window's own command numbers 350 to 356
// (play, fast forward, step forward, reverse, step back, fast reverse, stop), 360 to
// 362 (volume down, up, mute), 512 (night), WM_POSITION_SLIDER and WM_VOLUME_SLIDER.
inline constexpr uint32_t kPlayerJump = 0x7A01;   // wParam: frame (trigger list)
inline constexpr uint32_t kPlayerCall = 0x7A02;   // internal: run a queued call
inline constexpr uint32_t kPlayerQuit = 0x7A03;   // internal: end the thread

struct PlaybackSnapshot {
    uint64_t serial = 0;
    bool loaded = false;
    uint8_t kind = 0;
    uint8_t viewMode = 14;
    uint8_t mode = 0;
    std::string speedText;
    uint32_t frame = 0;
    uint32_t frameCount = 0;
    uint8_t framesPerSecond = 0;
    FrameInfo info;
    // History recordings: the current log record's own clock and its GPS time (null
    // without a fix), which the history page shows beside the frame time.
    TimeValue deviceTime = kNullTime;
    TimeValue gpsTime = kNullTime;
    // The newest picture (it may belong to an earlier frame when the last frames were
    // passed without a picture); null before the first one. Shared with the session
    // that decoded it: the decoder's planes travel without a copy.
    SharedPicture picture;
    uint64_t pictureSerial = 0;
    bool night = false;
    bool muted = false;
    int volumePosition = 33;
    bool soundReady = false;
    // The sound's own clock when the snapshot was made: the frame (with fraction)
    // whose sound was playing, -1 for none, and when.
    double audioClockFrame = -1;
    std::chrono::steady_clock::time_point madeAt{};
    // Trigger points, rebuilt as background indexing finds them.
    std::vector<std::string> triggerLabels;
    std::vector<uint32_t> triggerFrames;
    uint64_t triggerSerial = 0;
    // Counts the map recentre requests.
    uint64_t recentreSerial = 0;
};

class CPlayer : public IMessageTarget {
public:
    // sink: the audio device, or null to play without sound (pictures paced by the
    // timer alone).
    CPlayer(CViewerSession& session, ISoundSink* sink);
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Any thread.
    void Post(const Message& message) override;

    // The session holds a freshly loaded recording: the player takes it over (sound
    // prepared, frame 0 fetched). False when frame 0 could not be fetched.
    bool Attach(const PlaybackRecording& recording);
    // Stops playback and the sound and gives the session back; when this returns the
    // player no longer touches the session.
    void Detach();
    bool Attached() const { return attached_.load(); }

    // Settings kept across recordings.
    void SetVolumeState(int position, bool muted);
    void SetNightSetting(bool on);

    // The newest snapshot; the next change wakes the window again.
    PlaybackSnapshot TakeSnapshot();
    // Called on the player thread when a new snapshot waits and the window has taken
    // the one before. Set before the first Attach.
    std::function<void()> wake;
    // Receives the background indexing messages after the player has rebuilt the
    // trigger points (the graph feeds on them).
    IMessageTarget* forward = nullptr;

    // The player's figures so far (seconds played, pictures fetched, sound ticks).
    PlaybackStats Stats();

private:
    class Timer : public IPlaybackTimer {
    public:
        void Start(uint32_t periodMs) override;
        void Kill() override { running = false; }
        bool Running() const override { return running; }
        bool running = false;
        std::chrono::milliseconds period{0};
        std::chrono::steady_clock::time_point next{};
    };

    void Run();
    void Call(std::function<void()> fn);
    void Dispatch(const Message& message);
    void Command(uint32_t id, uint64_t wParam, int64_t lParam);
    void SoundPlayed(uint64_t notifications);
    void Publish(bool force);
    void NotePlayTime();

    CViewerSession& session_;
    ISoundSink* sink_;
    CSessionFrames frames_;
    Timer timer_;
    std::unique_ptr<CSoundOutput> sound_;
    // What the controller sees of the sound: the output while one is prepared,
    // otherwise a sound that is never ready.
    class SoundPort : public ISoundControl {
    public:
        bool Ready() const override { return output && output->Ready(); }
        void Start() override { if (Ready()) output->Start(); }
        void Pause() override { if (Ready()) output->Pause(); }
        void SeekTo(uint32_t frame) override { if (Ready()) output->SeekTo(frame); }
        void SetVolume(int hundredthsDb) override { if (output) output->SetVolume(hundredthsDb); }
        CSoundOutput* output = nullptr;
    };
    SoundPort soundPort_;
    std::unique_ptr<CPlaybackController> controller_;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Message> queue_;
    std::deque<std::function<void()>> calls_;

    std::mutex snapshotMutex_;
    PlaybackSnapshot snapshot_;
    bool wakePending_ = false;
    bool repaintRequested_ = false;

    std::atomic<bool> attached_{false};
    std::chrono::steady_clock::time_point playingSince_{};
    bool playing_ = false;
    double playedSeconds_ = 0;
    uint64_t recentres_ = 0;
    uint64_t triggers_ = 0;
    uint64_t lostEarlier_ = 0;   // lost sound frames of recordings played before
    std::thread thread_;
};

} // namespace corvid
