// The player: moves through the open recording in its play modes (play, half speed,
// fast forward, reverse, fast reverse), single steps, stops and jumps, keeps the
// picture in step with the sound, and holds the volume and the night view.
//
// One thread owns the controller and calls everything on it: the window's commands,
// OnTick() when a timer period has elapsed and OnSoundPlayed() for the sound output's
// ticks. The controller never sleeps or waits; it starts and kills the timer through
// its port and asks for repaints through `repaint`.
#pragma once

#include <cstdint>
#include <functional>

#include "playback/PlayMode.h"
#include "playback/PlaybackPorts.h"

namespace corvid {

struct PlaybackRecording {
    uint8_t kind = 0;              // 1 continuous, 2 event, 4 history (kKind* of ViewerSessionFrames.h)
    uint32_t frameCount = 0;
    uint8_t framesPerSecond = 0;
    uint16_t secondsPerStep = 1;
    bool hasSound = false;         // the recording has sound (history never)
    uint8_t model = 0;             // 20 K-21, 30 K-22 (night carries over only on K-22)
};

class CPlaybackController {
public:
    CPlaybackController(IPlaybackFrames& frames, ISoundControl& sound, IPlaybackTimer& timer);

    // Called after the load job succeeded (the owner has already prepared the sound
    // output when the recording has sound): current 0, view mode, night rule,
    // SeekFrame(0), volume applied, sound start 1 when there is sound and the sound is
    // ready. False when frame 0 cannot be fetched: the recording stays loaded and its
    // picture is marked stale, so Stop, a step or play fetches again.
    bool Load(const PlaybackRecording& recording);
    void Close();                  // stop (timer, sound), nothing loaded

    void Play();
    void FastForward();
    void ReversePlay();
    void FastReverse();
    void StepForward();
    void StepBack();
    void Stop();
    void SliderPress();
    void SliderRelease(uint32_t position);   // 0..650 knob pixels
    void JumpTo(uint32_t frame);             // trigger-list jump (random access)
    // The volume commands change the position and mute state even with nothing loaded
    // (they are the user's settings); the sound output hears of them while a recording
    // with sound is loaded.
    void VolumeDown();
    void VolumeUp();
    void SetVolumePosition(int position);
    void ToggleMute();
    void ToggleNight();
    void OnTick();                           // one timer period elapsed
    void OnSoundPlayed(uint32_t frames);
    // The sound's first tick when the owner follows the device's own clock: ends the
    // wait for the sound (and starts a play that waited) without moving the sound frame.
    void OnSoundStarted();     // this many frames of sound were played since the last call

    bool Loaded() const { return loaded_; }
    uint8_t Kind() const { return loaded_ ? recording_.kind : 0; }
    uint8_t ViewMode() const { return viewMode_; }   // 14 or 3
    uint8_t Mode() const { return mode_; }
    const char* SpeedText() const { return corvid::SpeedText(mode_); }
    uint32_t CurrentFrame() const { return current_; }
    uint32_t SoundFrame() const { return soundFrame_; }
    uint32_t FrameCount() const { return loaded_ ? recording_.frameCount : 0; }
    bool SeekPending() const { return seekPending_; }
    bool PictureStale() const { return stale_; }
    uint8_t SoundStart() const { return soundStart_; }
    int VolumePosition() const { return volume_; }
    bool Muted() const { return muted_; }
    int VolumeHundredthsDb() const;
    bool Night() const { return night_; }
    bool NightSetting() const { return nightSetting_; }
    void SetNightSetting(bool on) { nightSetting_ = on; }   // carried over between loads on K-22
    void SetVolumeState(int position, bool muted);          // restored settings before any load

    // Called when a picture or info texts are ready to show (a request; the owner publishes).
    std::function<void()> repaint;
    // Called when the map should recentre on the current position (slider release); the
    // owner ignores it for a recording without a GPS position.
    std::function<void()> recentre;

    // How many frames the picture may run ahead of the sound frame (3 unless set). An
    // owner that reports the frame the device is actually playing sets 0, so that each
    // picture comes up with its own sound.
    void SetSoundLead(uint32_t frames) { soundLead_ = frames; }
    // More than this many frames behind the sound, frames are only decoded until the
    // picture catches up.
    static constexpr uint32_t kSoundBehind = 3;

    // Counters for the owner's statistics.
    uint64_t PicturesFetched() const { return picturesFetched_; }   // successful ShowFrame/SeekFrame/DecodeRandom calls
    uint64_t TicksReceived() const { return ticksReceived_; }       // sound frames reported through OnSoundPlayed

private:
    enum class Tick { None, Forward, Reverse, Synced };
    uint32_t soundLead_ = 3;
    // A fetch failed once at this frame (a tick's fetch is tried once more).
    bool failedOnce_ = false;
    uint32_t failedFrame_ = 0;
    // True when the frame that failed should be tried at the next tick; false when it
    // failed before and is now passed.
    bool RetryLater(uint32_t f);

    uint32_t LastFrame() const { return recording_.frameCount ? recording_.frameCount - 1 : 0; }
    bool Interval() const { return recording_.secondsPerStep != 1; }
    bool HasSound() const { return loaded_ && recording_.hasSound; }
    bool SoundReady() const { return HasSound() && sound_.Ready(); }
    bool VideoKind() const;

    void StartTimer(Tick tick);
    void KillTimer();
    void PauseSound();
    // Kills the timer, pauses the sound and drops a play that waits for the sound's
    // first tick; the caller sets the mode.
    void Halt();
    // Reverse play in this mode, unless at frame 0.
    void StartReverse(uint8_t mode);
    // The sound frame becomes f, and the sound output moves there when ready.
    void MoveSound(uint32_t f);
    void ApplyVolume();
    void Repaint();

    // Fetches of frame f; all count successes and keep the stale and seek marks true:
    // a picture shown clears the stale mark, a random-access fetch the seek mark, and a
    // failure leaves the decoder in an unknown state, so the next fetch seeks.
    bool Show(uint32_t f);
    bool Seek(uint32_t f);
    bool ShowNext(uint32_t f);   // Seek when a seek is pending, else Show
    // Fetches the current frame after a jump; a failure marks the picture stale.
    void FetchAfterJump();

    void ForwardTick();
    void ReverseTick();
    void SyncedTick();

    IPlaybackFrames& frames_;
    ISoundControl& sound_;
    IPlaybackTimer& timer_;

    PlaybackRecording recording_;
    bool loaded_ = false;
    uint8_t viewMode_ = 14;
    uint8_t mode_ = kPlayStopped;
    Tick tick_ = Tick::None;
    uint32_t current_ = 0;
    uint32_t soundFrame_ = 0;
    bool seekPending_ = false;
    bool stale_ = false;
    uint8_t soundStart_ = 0;     // 0 none, 1 waiting for the first tick, 2 play requested meanwhile
    bool soundHeld_ = false;     // paused by a failed fetch of synchronised play
    int volume_ = 33;
    bool muted_ = false;
    bool night_ = false;
    bool nightSetting_ = false;
    uint64_t picturesFetched_ = 0;
    uint64_t ticksReceived_ = 0;
};

} // namespace corvid
