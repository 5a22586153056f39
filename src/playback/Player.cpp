/*
 * Runs one worker thread that owns playback. Window commands and sound notifications are queued
 * under mutex_, and Run waits on that queue until a message arrives or the timer deadline passes,
 * so the same loop drives both commands and controller ticks. Public calls that touch the session
 * or controller (Attach, Detach, the settings, Stats) go through Call, which queues a closure and
 * blocks the caller until the player thread has run it. After a message or a repaint request,
 * Publish copies the controller's state into snapshot_ under snapshotMutex_ and calls wake only if
 * the window has taken the previous snapshot. NotePlayTime adds up the seconds spent in any mode
 * other than stopped.
 */
#include "playback/Player.h"

#include <algorithm>
#include <optional>

#include "playback/PlayMode.h"
#include "playback/SoundSink.h"
#include "playback/ViewerSession.h"

namespace corvid {

using Clock = std::chrono::steady_clock;

void CPlayer::Timer::Start(uint32_t periodMs)
{
    // A zero or tiny period is raised to 1 ms, so Start(0) still gives a timer that advances; the
    // first tick comes a full period after Start.
    period = std::chrono::milliseconds(std::max<uint32_t>(periodMs, 1));
    next = Clock::now() + period;
    running = true;
}

CPlayer::CPlayer(CViewerSession& session, ISoundSink* sink) : session_(session), sink_(sink), frames_(session)
{
    if (sink_)
        sound_ = std::make_unique<CSoundOutput>(*sink_, *this);
    // The controller is given soundPort_, not sound_, so it sees a sound that is never ready until
    // Attach prepares an output.
    controller_ = std::make_unique<CPlaybackController>(frames_, soundPort_, timer_);
    // The sound frame is the device's own clock here, so each picture waits for its sound.
    controller_->SetSoundLead(0);
    controller_->repaint = [this] { repaintRequested_ = true; };
    controller_->recentre = [this] { ++recentres_; };
    // The thread starts last in the body, after the controller and its callbacks are set, because
    // Run uses them at once.
    thread_ = std::thread([this] { Run(); });
}

CPlayer::~CPlayer()
{
    // Detach runs before the quit message so the sound is finished and the session handed back
    // while the thread can still execute the queued call.
    Detach();
    Post({kPlayerQuit, 0, 0});
    thread_.join();
}

void CPlayer::Post(const Message& message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(message);
    }
    // Notifying after the lock is released lets the woken player take mutex_ without waiting on
    // this thread.
    arrived_.notify_one();
}

// The caller blocks until the closure has run, which keeps the locals captured by reference alive;
// it must be called from another thread, since on the player thread the wait would never end.
void CPlayer::Call(std::function<void()> fn)
{
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closure and kPlayerCall marker are queued under one lock so they stay paired; Dispatch
        // pops one closure per marker.
        calls_.push_back([&] {
            fn();
            std::lock_guard<std::mutex> doneLock(doneMutex);
            done = true;
            doneSignal.notify_one();
        });
        queue_.push_back({kPlayerCall, 0, 0});
    }
    arrived_.notify_one();
    std::unique_lock<std::mutex> lock(doneMutex);
    // The predicate covers both a notify that comes before the wait starts and spurious wakeups.
    doneSignal.wait(lock, [&] { return done; });
}

void CPlayer::Run()
{
    for (;;) {
        std::optional<Message> message;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            auto ready = [this] { return !queue_.empty(); };
            // With the timer running the wait ends at its deadline even without a message, which
            // is what makes this loop the playback timer.
            if (timer_.Running())
                arrived_.wait_until(lock, timer_.next, ready);
            else
                arrived_.wait(lock, ready);
            // After a timeout the queue can still be empty, so no message is taken on that pass.
            if (!queue_.empty()) {
                message = queue_.front();
                queue_.pop_front();
            }
        }
        if (message) {
            if (message->id == kPlayerQuit)
                return;
            Dispatch(*message);
        }
        if (timer_.Running() && Clock::now() >= timer_.next) {
            // A late tick is not made up by a burst: the next one comes a period on.
            timer_.next = std::max(timer_.next + timer_.period, Clock::now());
            // While detached, ticks only move the deadline on.
            if (attached_)
                controller_->OnTick();
        }
        NotePlayTime();
        // A pass that only ticked publishes nothing unless the controller asked for a repaint.
        if (repaintRequested_ || message)
            Publish(false);
    }
}

void CPlayer::Dispatch(const Message& message)
{
    switch (message.id) {
    case kPlayerCall: {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A marker without a closure is dropped.
            if (calls_.empty())
                return;
            fn = std::move(calls_.front());
            calls_.pop_front();
        }
        fn();
        return;
    }
    case WM_SOUND_PLAYED:
        // wParam carries the notification count; notifications are dropped while no sound is
        // prepared.
        if (attached_ && soundPort_.Ready())
            SoundPlayed(message.wParam);
        return;
    case WM_INDEX_SEGMENT:
    case WM_INDEX_DONE:
        // Trigger points are rebuilt only for continuous and event recordings; bumping triggers_
        // makes the next Publish copy the new lists.
        if (attached_ && (session_.currentKind == kKindContinuous || session_.currentKind == kKindEvent)) {
            session_.RebuildTriggerPoints(session_.currentKind);
            ++triggers_;
            repaintRequested_ = true;
        }
        // The message is passed on whether or not anything is attached, after any rebuild.
        if (forward)
            forward->Post(message);
        return;
    default:
        if (attached_)
            Command(message.id, message.wParam, message.lParam);
        return;
    }
}

void CPlayer::Command(uint32_t id, uint64_t wParam, int64_t lParam)
{
    CPlaybackController& c = *controller_;
    switch (id) {
    case 350: c.Play(); break;
    case 351: c.FastForward(); break;
    case 352: c.StepForward(); break;
    case 353: c.ReversePlay(); break;
    case 354: c.StepBack(); break;
    case 355: c.FastReverse(); break;
    case 356: c.Stop(); break;
    case 360: c.VolumeDown(); break;
    case 361: c.VolumeUp(); break;
    case 362: c.ToggleMute(); break;
    case 512: c.ToggleNight(); break;
    // The frame is clamped into 32 bits; the controller gets any value up to that.
    case kPlayerJump: c.JumpTo(uint32_t(std::min<uint64_t>(wParam, UINT32_MAX))); break;
    case WM_VOLUME_SLIDER: c.SetVolumePosition(int(std::min<uint64_t>(wParam, 1000))); break;
    case WM_POSITION_SLIDER:
        // lParam 1 marks a press; any other value is a release at wParam, clamped to 650.
        if (lParam == 1)
            c.SliderPress();
        else
            c.SliderRelease(uint32_t(std::min<uint64_t>(wParam, 650)));
        break;
    default: break;
    }
}

void CPlayer::SoundPlayed(uint64_t notifications)
{
    CSoundOutput& sound = *soundPort_.output;
    const uint32_t ticks = sound.OnNotification(notifications);
    // A notification that yields no ticks changes nothing.
    if (ticks == 0)
        return;
    CPlaybackController& c = *controller_;
    // The first tick ends the wait for the sound (and starts a play that waited).
    if (c.SoundStart() != 0) {
        c.OnSoundStarted();
        return;
    }
    // From then on the sound frame is the frame the device is playing: the silence
    // that leads in after a pause or a seek moves nothing.
    const double playing = sound.AudioClockFrame();
    // Only a forward move is applied: with the controller at frame 120 and the device at 121.6,
    // the truncated 121 gives OnSoundPlayed(1); an unknown clock (-1) or an equal or earlier frame
    // returns.
    if (playing < 0 || uint32_t(playing) <= c.SoundFrame())
        return;
    c.OnSoundPlayed(uint32_t(playing) - c.SoundFrame());
    // The picture comes up with its sound rather than at the next timer period.
    if (c.Mode() == kPlayNormal)
        c.OnTick();
}

bool CPlayer::Attach(const PlaybackRecording& recording)
{
    bool ok = false;
    // The whole attach runs on the player thread, so the session is only ever touched from there
    // while attached.
    Call([&] {
        frames_.SetKind(recording.kind);
        session_.SetSharedPictures(true);
        // Cleared first, so a recording without sound or a failed Prepare leaves the controller
        // with a sound that is never ready.
        soundPort_.output = nullptr;
        if (sound_ && recording.hasSound) {
            sound_->loadChunk = [this](uint32_t f, std::vector<uint8_t>& chunk) {
                if (!session_.LoadSoundChunk(f))
                    return false;
                // The copy is at most soundLength bytes and never more than the session's chunk
                // holds.
                const size_t n = std::min<size_t>(session_.soundLength, session_.soundChunk.size());
                chunk.assign(session_.soundChunk.begin(), session_.soundChunk.begin() + long(n));
                return true;
            };
            // With one second per step the sound gets framesPerSecond, for example 15; any other
            // step size passes 1.
            const uint8_t rate = recording.secondsPerStep == 1 ? recording.framesPerSecond : 1;
            if (sound_->Prepare(rate, session_.params.sampleRateCode, session_.params.channels,
                                session_.params.bitsPerSample, recording.frameCount))
                soundPort_.output = sound_.get();
        }
        // attached_ is set before Load and stays true even when Load fails and ok is false.
        attached_ = true;
        ok = controller_->Load(recording);
        {
            std::lock_guard<std::mutex> lock(snapshotMutex_);
            snapshot_.framesPerSecond = recording.framesPerSecond;
        }
        // Forced, so frame info, times and trigger lists are refreshed for the new recording.
        Publish(true);
    });
    return ok;
}

void CPlayer::Detach()
{
    Call([&] {
        // A second Detach, such as the destructor's after an explicit one, does nothing.
        if (!attached_)
            return;
        controller_->Close();
        NotePlayTime();
        if (soundPort_.output) {
            // Lost frames are saved before Finish so Stats keeps counting them across recordings.
            lostEarlier_ += soundPort_.output->LostFrames();
            soundPort_.output->Finish();
            soundPort_.output = nullptr;
        }
        attached_ = false;
        session_.SetSharedPictures(false);
        Publish(true);
    });
}

void CPlayer::SetVolumeState(int position, bool muted)
{
    Call([&] {
        controller_->SetVolumeState(position, muted);
        Publish(true);
    });
}

void CPlayer::SetNightSetting(bool on)
{
    // Unlike SetVolumeState this does not publish; the change shows with the next snapshot.
    Call([&] { controller_->SetNightSetting(on); });
}

void CPlayer::NotePlayTime()
{
    // Playing means attached and in any mode but stopped.
    const bool playing = attached_ && controller_->Mode() != kPlayStopped;
    const auto now = Clock::now();
    // Time since the previous call counts only if that call saw playing: playing at 10.0 s and
    // called again at 10.5 s adds 0.5 s.
    if (playing_)
        playedSeconds_ += std::chrono::duration<double>(now - playingSince_).count();
    playing_ = playing;
    playingSince_ = now;
}

void CPlayer::Publish(bool force)
{
    // The picture-changed flag is consumed on every call, so a change seen while detached is
    // dropped.
    const bool pictureChanged = frames_.TakePictureChanged();
    const bool repaint = repaintRequested_ || force;
    repaintRequested_ = false;
    const CPlaybackController& c = *controller_;
    // The session's newest picture is handed on as it is (shared, not copied).
    const bool newPicture = pictureChanged && attached_;
    const SharedPicture picture = newPicture ? session_.sharedPicture : nullptr;
    bool callWake = false;
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        PlaybackSnapshot& s = snapshot_;
        // serial rises on every publish, even when nothing changed.
        ++s.serial;
        s.loaded = attached_ && c.Loaded();
        s.kind = c.Kind();
        s.viewMode = c.ViewMode();
        s.mode = c.Mode();
        s.speedText = c.SpeedText();
        s.frame = c.CurrentFrame();
        s.frameCount = c.FrameCount();
        s.night = c.Night();
        s.muted = c.Muted();
        s.volumePosition = c.VolumePosition();
        s.soundReady = soundPort_.Ready();
        s.audioClockFrame = soundPort_.Ready() ? soundPort_.output->AudioClockFrame() : -1;
        s.madeAt = Clock::now();
        s.recentreSerial = recentres_;
        // Frame info and the history times are refreshed only on a repaint or a forced publish;
        // otherwise they keep their earlier values.
        if (attached_ && repaint) {
            s.info = session_.frame;
            const bool history = c.Kind() == kKindHistory;
            const CLogRecord& record = session_.history.Current();
            s.deviceTime = history ? record.dateTime.ToTime() : kNullTime;
            s.gpsTime = history && record.GpsValid() ? record.gpsTime.ToTime() : kNullTime;
        }
        if (!attached_) {
            s.picture.reset();
        } else if (newPicture) {
            // Null for a frame without a picture (a history record whose picture was
            // not kept).
            s.picture = picture;
            ++s.pictureSerial;
        }
        // The +1 makes the first publish copy the lists even while triggers_ is still 0 and
        // triggerSerial still has its initial 0.
        if (attached_ && s.triggerSerial != triggers_ + 1) {
            s.triggerLabels = session_.triggerLabels;
            s.triggerFrames = session_.triggerFrames;
            s.triggerSerial = triggers_ + 1;
        }
        if (!attached_) {
            s.triggerLabels.clear();
            s.triggerFrames.clear();
        }
        // Only the first publish after a TakeSnapshot calls wake; later ones just overwrite the
        // snapshot, and wake runs outside the lock.
        if (!wakePending_) {
            wakePending_ = true;
            callWake = true;
        }
    }
    if (callWake && wake)
        wake();
}

PlaybackSnapshot CPlayer::TakeSnapshot()
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    // Clearing the flag lets the next Publish wake the window again.
    wakePending_ = false;
    return snapshot_;
}

PlaybackStats CPlayer::Stats()
{
    PlaybackStats stats;
    // framesShown, avOffsetsMs and paintMs are left at their defaults here; the rest is read on
    // the player thread.
    Call([&] {
        NotePlayTime();
        stats.seconds = playedSeconds_;
        stats.picturesDecoded = controller_->PicturesFetched();
        stats.ticks = controller_->TicksReceived();
        stats.ticksLost = lostEarlier_ + (soundPort_.output ? soundPort_.output->LostFrames() : 0);
    });
    return stats;
}

} // namespace corvid
