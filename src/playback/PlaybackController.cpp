#include "playback/PlaybackController.h"

#include <algorithm>

#include "playback/ViewerSessionFrames.h"
#include "playback/Volume.h"
#include "tools/InitialSettings.h"

namespace corvid {

namespace {

// The position slider is 650 pixels wide.
constexpr uint32_t kSliderWidth = 650;
// Synchronised play lets the picture run at most this many frames ahead of the sound,
// and only decodes (without converting) while it lags more than this many behind.

} // namespace

CPlaybackController::CPlaybackController(IPlaybackFrames& frames, ISoundControl& sound, IPlaybackTimer& timer)
    : frames_(frames), sound_(sound), timer_(timer) {}

bool CPlaybackController::VideoKind() const {
    return recording_.kind == kKindContinuous || recording_.kind == kKindEvent;
}

// ---- helpers ----

void CPlaybackController::StartTimer(Tick tick) {
    tick_ = tick;
    timer_.Start(TimerPeriodMs(mode_, recording_.framesPerSecond, recording_.secondsPerStep));
}

void CPlaybackController::KillTimer() {
    if (tick_ != Tick::None || timer_.Running()) timer_.Kill();
    tick_ = Tick::None;
}

void CPlaybackController::PauseSound() {
    soundHeld_ = false;
    if (HasSound()) sound_.Pause();
}

void CPlaybackController::Halt() {
    KillTimer();
    PauseSound();
    // A play that waits for the sound's first tick must not start after this command.
    if (soundStart_ == 2) soundStart_ = 1;
}

void CPlaybackController::MoveSound(uint32_t f) {
    soundFrame_ = f;
    if (SoundReady()) sound_.SeekTo(f);
}

void CPlaybackController::ApplyVolume() {
    if (HasSound()) sound_.SetVolume(VolumeHundredthsDb());
}

void CPlaybackController::Repaint() {
    if (repaint) repaint();
}

bool CPlaybackController::Show(uint32_t f) {
    if (!frames_.ShowFrame(f)) {
        seekPending_ = true;
        return false;
    }
    ++picturesFetched_;
    stale_ = false;
    failedOnce_ = false;
    return true;
}

bool CPlaybackController::Seek(uint32_t f) {
    if (!frames_.SeekFrame(f)) {
        seekPending_ = true;
        return false;
    }
    ++picturesFetched_;
    stale_ = false;
    seekPending_ = false;
    failedOnce_ = false;
    return true;
}

bool CPlaybackController::RetryLater(uint32_t f) {
    if (failedOnce_ && failedFrame_ == f) {
        // The second failure in a row: the frame is passed with the previous picture
        // kept, and the next one is fetched by random access.
        failedOnce_ = false;
        stale_ = true;
        seekPending_ = true;
        return false;
    }
    failedOnce_ = true;
    failedFrame_ = f;
    return true;
}

bool CPlaybackController::ShowNext(uint32_t f) {
    return seekPending_ ? Seek(f) : Show(f);
}

void CPlaybackController::FetchAfterJump() {
    if (!Seek(current_)) stale_ = true;
}

// ---- loading ----

bool CPlaybackController::Load(const PlaybackRecording& recording) {
    KillTimer();
    failedOnce_ = false;
    recording_ = recording;
    if (recording_.kind == kKindHistory) recording_.hasSound = false;
    loaded_ = true;
    viewMode_ = recording_.kind == kKindHistory ? kViewModeHistory : kViewModeDrag;
    mode_ = kPlayStopped;
    current_ = soundFrame_ = 0;
    seekPending_ = stale_ = soundHeld_ = false;

    // Night carries over to the next continuous or event recording on the K-22; the
    // K-21 starts every recording without it.
    if (recording_.model != kModelK22) nightSetting_ = false;
    night_ = VideoKind() && nightSetting_;
    frames_.SetNight(night_);

    const bool fetched = Seek(0);
    if (!fetched) stale_ = true;
    ApplyVolume();
    soundStart_ = SoundReady() ? 1 : 0;
    Repaint();
    return fetched;
}

void CPlaybackController::Close() {
    Halt();
    loaded_ = false;
    recording_ = PlaybackRecording{};
    viewMode_ = kViewModeDrag;
    mode_ = kPlayStopped;
    current_ = soundFrame_ = 0;
    seekPending_ = stale_ = soundHeld_ = false;
    soundStart_ = 0;
    night_ = false;
}

// ---- play commands ----

void CPlaybackController::Play() {
    if (!loaded_) return;
    if (soundStart_ == 1 && SoundReady()) {
        soundStart_ = 2;   // play begins at the sound's first tick
        return;
    }
    if (soundStart_ == 2) return;
    KillTimer();
    if (current_ >= LastFrame()) {
        PauseSound();
        mode_ = kPlayStopped;
        return;
    }
    if (mode_ == kPlayNormal) {
        mode_ = kPlayHalf;
        StartTimer(Tick::Forward);
        PauseSound();
        return;
    }
    if (mode_ != kPlayStopped) MoveSound(current_);
    mode_ = kPlayNormal;
    soundHeld_ = false;
    if (viewMode_ != kViewModeHistory && SoundReady()) {
        StartTimer(Tick::Synced);
        sound_.Start();
    } else {
        StartTimer(Tick::Forward);
        PauseSound();
    }
}

void CPlaybackController::FastForward() {
    if (!loaded_) return;
    Halt();
    if (current_ >= LastFrame()) {
        mode_ = kPlayStopped;
        return;
    }
    soundFrame_ = current_;
    mode_ = NextFastForward(mode_);
    StartTimer(Tick::Forward);
}

void CPlaybackController::ReversePlay() {
    if (!loaded_) return;
    StartReverse(mode_ == kReverseNormal ? kReverseHalf : kReverseNormal);
}

void CPlaybackController::FastReverse() {
    if (!loaded_) return;
    StartReverse(NextFastReverse(mode_));
}

void CPlaybackController::StartReverse(uint8_t mode) {
    Halt();
    if (current_ == 0) {
        mode_ = kPlayStopped;
        return;
    }
    mode_ = mode;
    StartTimer(Tick::Reverse);
}

void CPlaybackController::StepForward() {
    if (!loaded_) return;
    Halt();
    mode_ = kPlayStopped;
    if (current_ >= LastFrame()) return;
    // After frames that were passed without decoding, the next one is fetched by
    // random access.
    if (!ShowNext(current_ + 1)) return;   // the step did not happen
    ++current_;
    MoveSound(current_);
    Repaint();
}

void CPlaybackController::StepBack() {
    if (!loaded_) return;
    Halt();
    mode_ = kPlayStopped;
    if (current_ == 0) return;
    if (!Seek(current_ - 1)) return;   // the step did not happen
    --current_;
    MoveSound(current_);
    Repaint();
}

void CPlaybackController::Stop() {
    if (!loaded_) return;
    if (soundStart_ == 2) soundStart_ = 1;
    // Stopped with a picture that is not the current frame's (a failed fetch): fetch it.
    if (mode_ == kPlayStopped && !stale_) return;
    Halt();
    MoveSound(current_);
    mode_ = kPlayStopped;
    // Frames passed without converting their picture, and interval recordings, get the
    // current frame's picture again.
    if (stale_ || (viewMode_ == kViewModeDrag && Interval())) Seek(current_);
    Repaint();
}

void CPlaybackController::SliderPress() {
    if (!loaded_) return;
    Halt();
    mode_ = kPlayStopped;
}

void CPlaybackController::SliderRelease(uint32_t position) {
    if (!loaded_) return;
    Halt();
    mode_ = kPlayStopped;
    const uint64_t scale = (uint64_t(recording_.frameCount) * 1024) / kSliderWidth;
    const uint64_t frame = (std::min(position, kSliderWidth) * scale) >> 10;
    current_ = uint32_t(std::min<uint64_t>(frame, LastFrame()));
    soundFrame_ = current_;
    FetchAfterJump();
    MoveSound(current_);
    if (recentre) recentre();
    Repaint();
}

void CPlaybackController::JumpTo(uint32_t frame) {
    if (!loaded_ || frame >= recording_.frameCount) return;
    Halt();
    mode_ = kPlayStopped;
    current_ = soundFrame_ = frame;
    FetchAfterJump();
    MoveSound(current_);
    Repaint();
}

// ---- volume and night ----

int CPlaybackController::VolumeHundredthsDb() const {
    return muted_ ? kSilence : VolumeAttenuation(volume_);
}

void CPlaybackController::VolumeDown() {
    volume_ = corvid::VolumeDown(volume_);
    if (!muted_) ApplyVolume();
}

void CPlaybackController::VolumeUp() {
    volume_ = corvid::VolumeUp(volume_);
    if (!muted_) ApplyVolume();
}

void CPlaybackController::SetVolumePosition(int position) {
    volume_ = ClampVolume(position);
    if (!muted_) ApplyVolume();
}

void CPlaybackController::ToggleMute() {
    muted_ = !muted_;
    ApplyVolume();
}

void CPlaybackController::SetVolumeState(int position, bool muted) {
    volume_ = ClampVolume(position);
    muted_ = muted;
    ApplyVolume();
}

void CPlaybackController::ToggleNight() {
    if (!loaded_) return;
    Halt();
    mode_ = kPlayStopped;
    night_ = VideoKind() && !night_;
    frames_.SetNight(night_);
    nightSetting_ = night_;
    // Only the video stream has a night view; a history picture does not change.
    if (VideoKind()) {
        if (frames_.DecodeRandom(current_)) {
            ++picturesFetched_;
            stale_ = false;
            seekPending_ = false;
        } else {
            seekPending_ = true;
        }
    }
    Repaint();
}

// ---- ticks ----

void CPlaybackController::OnTick() {
    if (!loaded_) return;
    switch (tick_) {
    case Tick::Forward: ForwardTick(); break;
    case Tick::Reverse: ReverseTick(); break;
    case Tick::Synced: SyncedTick(); break;
    case Tick::None: break;
    }
}

void CPlaybackController::OnSoundPlayed(uint32_t frames) {
    ticksReceived_ += frames;
    if (!loaded_ || frames == 0) return;
    soundFrame_ += frames;
    OnSoundStarted();
}

void CPlaybackController::OnSoundStarted() {
    if (!loaded_) return;
    if (soundStart_ == 1) {
        soundStart_ = 0;
    } else if (soundStart_ == 2) {
        soundStart_ = 0;
        Play();
    }
}

// Modes 1 to 6: one frame further each period. The fast speeds x4 to x16 on the
// picture page convert key frames only; the info texts follow every frame.
void CPlaybackController::ForwardTick() {
    const uint32_t last = LastFrame();
    const uint32_t previous = current_;
    current_ = std::min(previous + 1, last);
    const bool atEnd = current_ >= last;
    if (atEnd) soundFrame_ = last;
    const bool skipping = viewMode_ == kViewModeDrag && mode_ >= kPlayFast4 && mode_ <= kPlayFast16;
    if (atEnd && skipping) seekPending_ = true;   // the last frame is shown whatever it is

    bool fetched;
    if (skipping && !atEnd) {
        const int64_t key = frames_.UpdateFrameInfoForSkip(current_);
        if (key == 0) {
            // Passed without decoding: the picture lags and the decoder is out of step.
            // The frame's texts and the graph still follow it.
            stale_ = true;
            seekPending_ = true;
            Repaint();
            return;
        }
        if (key > 0) {
            fetched = Show(current_);   // a key frame restarts the decoder
            if (fetched) seekPending_ = false;
        } else {
            fetched = ShowNext(current_);
        }
    } else {
        fetched = ShowNext(current_);
    }
    if (!fetched && RetryLater(current_)) {
        current_ = previous;   // tried again at the next tick
        return;
    }
    if (!atEnd) {
        MoveSound(current_);
        Repaint();
        return;
    }
    mode_ = kPlayStopped;
    KillTimer();
    MoveSound(last);
    Repaint();
}

// Modes 0x10 to 0x60: one frame back each period, converting key frames only on the
// picture page; the next forward frame is fetched by random access.
void CPlaybackController::ReverseTick() {
    const uint32_t previous = current_;
    if (current_ > 0) --current_;
    bool show = true;
    if (viewMode_ == kViewModeDrag) {
        const int64_t key = frames_.UpdateFrameInfoForSkip(current_);
        seekPending_ = true;
        if (key <= 0) {
            stale_ = true;
            if (key == 0 && current_ > 0) {
                Repaint();   // the texts and the graph follow every frame
                return;
            }
            show = false;   // key distance unknown (or frame 0 without a key picture)
        }
    }
    if (show) {
        if (Show(current_)) {
            MoveSound(current_);
        } else if (RetryLater(current_)) {
            current_ = previous;   // tried again at the next tick
            return;
        }
    }
    if (current_ > 0) {
        Repaint();
        return;
    }
    KillTimer();
    mode_ = kPlayStopped;
    PauseSound();
    MoveSound(0);
    Repaint();
}

// Mode 2 with sound: the picture follows the sound's ticks, never more than three frames
// ahead; more than three behind, frames are only fed to the decoder until it catches up.
void CPlaybackController::SyncedTick() {
    const uint64_t next = uint64_t(current_) + 1;
    if (next > uint64_t(soundFrame_) + soundLead_) return;   // the picture waits for the sound
    const uint32_t last = LastFrame();
    const uint32_t previous = current_;
    current_ = uint32_t(std::min<uint64_t>(next, last));

    bool fetched;
    if (viewMode_ == kViewModeHistory || seekPending_) {
        fetched = ShowNext(current_);
    } else if (uint64_t(current_) + kSoundBehind < soundFrame_ && current_ < last) {
        stale_ = true;
        fetched = frames_.DecodeOnly(current_);
        if (!fetched) seekPending_ = true;
    } else {
        fetched = Show(current_);
    }
    if (!fetched && RetryLater(current_)) {
        // Tried again at the next tick; the sound waits meanwhile.
        current_ = previous;
        if (!soundHeld_ && HasSound()) {
            sound_.Pause();
            soundHeld_ = true;
        }
        return;
    }
    if (soundHeld_) {
        soundHeld_ = false;
        if (SoundReady()) sound_.Start();
    }
    if (current_ < last) {
        Repaint();
        return;
    }
    mode_ = kPlayStopped;
    PauseSound();
    KillTimer();
    stale_ = false;
    Repaint();
}

} // namespace corvid
