#include "playback/SoundOutput.h"

#include <algorithm>
#include <cstring>

#include "playback/SoundVolume.h"

namespace corvid {

namespace {

// Byte counts start far from zero, at ring offset 0, so that a resume position one
// sample before the play position never goes below zero.
uint64_t StreamBase(uint32_t bufferSize)
{
    return (uint64_t{1} << 40) / bufferSize * bufferSize;
}

} // namespace

CSoundOutput::CSoundOutput(ISoundSink& sink, IMessageTarget& player) : sink_(sink), player_(player) {}

CSoundOutput::~CSoundOutput()
{
    Finish();
}

bool CSoundOutput::Prepare(uint8_t rate, uint16_t sampleRateCode, uint8_t channels, uint8_t bitsPerSample,
                           uint32_t frameCount)
{
    {
        std::lock_guard lock(mutex_);
        if (ready_)
            return false;
    }
    if (rate == 0 || sampleRateCode == 0 || channels == 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return false;

    SoundFormat format;
    format.samplesPerSecond = uint32_t{sampleRateCode} * 100;
    format.channels = channels;
    format.bitsPerSample = bitsPerSample;
    const uint32_t blockAlign = uint32_t{channels} * bitsPerSample / 8;
    const uint32_t bytesPerSecond = blockAlign * format.samplesPerSecond;
    const uint32_t seconds = rate == 30 ? 2 : 4;
    const uint32_t bufferSize = seconds * bytesPerSecond;
    const uint32_t notifications = uint32_t{rate} * seconds;
    // One interval is one frame of sound; it holds whole samples so that every
    // frame starts on a sample.
    const uint32_t interval = bufferSize / notifications / blockAlign * blockAlign;
    if (interval == 0)
        return false;

    {
        std::lock_guard lock(mutex_);
        format_ = format;
        blockAlign_ = blockAlign;
        silence_ = SilenceByte(bitsPerSample);
        ring_.assign(bufferSize, silence_);
        bufferSize_ = bufferSize;
        interval_ = interval;
        notifications_ = static_cast<uint16_t>(notifications);
        lead_ = rate == 30 ? 2 : 1;
        // The device starts at offset 0 and loops silence; the first frame is written
        // one sample before the ring's end, so that frame k fills the interval that
        // ends at notification k.
        play_ = StreamBase(bufferSize);
        write_ = resume_ = play_ + bufferSize - blockAlign;
        posted_ = handled_ = staleUpTo_ = 0;
        lost_ = 0;
        frameCount_ = frameCount;
        loadLimit_ = uint64_t{frameCount} + notifications;
        nextFrame_ = 0;
        playing_ = started_ = wrapped_ = false;
        resynced_ = true;
        volume_ = 50;
        gain_ = GainOfVolume(volume_);
        spans_.clear();
    }
    if (!sink_.Open(format, [this](uint8_t* out, size_t bytes) { Pull(out, bytes); })) {
        std::lock_guard lock(mutex_);
        ring_.clear();
        ring_.shrink_to_fit();
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
    }
    sink_.Play();
    return true;
}

void CSoundOutput::LoadFrame(uint32_t frame, std::vector<uint8_t>& chunk) const
{
    bool loaded = false;
    if (frame < frameCount_ && loadChunk)
        loaded = loadChunk(frame, chunk);
    // A chunk never splits a sample and never exceeds the ring.
    size_t usable = loaded ? chunk.size() / blockAlign_ * blockAlign_ : 0;
    usable = std::min<size_t>(usable, bufferSize_);
    if (usable == 0)
        chunk.assign(interval_, silence_);
    else
        chunk.resize(usable);
}

void CSoundOutput::FillLocked(uint64_t at, uint64_t n)
{
    n = std::min<uint64_t>(n, bufferSize_);
    const size_t pos = static_cast<size_t>(at % bufferSize_);
    const size_t first = std::min<size_t>(n, bufferSize_ - pos);
    std::memset(ring_.data() + pos, silence_, first);
    std::memset(ring_.data(), silence_, n - first);
}

void CSoundOutput::PutLocked(const std::vector<uint8_t>& chunk, size_t n, uint32_t frame)
{
    if (n == 0)
        return;
    const size_t pos = static_cast<size_t>(write_ % bufferSize_);
    const size_t first = std::min<size_t>(n, bufferSize_ - pos);
    std::memcpy(ring_.data() + pos, chunk.data(), first);
    std::memcpy(ring_.data(), chunk.data() + first, n - first);
    if (pos + n >= bufferSize_)
        wrapped_ = true;
    if (frame < frameCount_)   // the silence past the recording's end belongs to no frame
        spans_.push_back({write_, write_ + n, frame});
    write_ += n;
    // Spans a whole ring behind W have been overwritten.
    while (!spans_.empty() && spans_.front().end + bufferSize_ <= write_)
        spans_.pop_front();
}

uint32_t CSoundOutput::OnNotification(uint64_t runningCount)
{
    uint32_t ticks = 0;
    for (;;) {
        uint32_t frame = 0;
        {
            std::lock_guard lock(mutex_);
            if (!ready_)
                return ticks;
            // A count from before a stop, or one that arrives ahead of the device's own
            // (a message of an earlier recording), answers only what really happened.
            const uint64_t upTo = std::min(runningCount, posted_);
            handled_ = std::max(handled_, staleUpTo_);
            if (handled_ >= upTo)
                return ticks;
            ++handled_;
            // After the end of the recording the ring plays out what it holds.
            if (nextFrame_ >= loadLimit_)
                continue;
            frame = nextFrame_++;
        }
        LoadFrame(frame, chunk_);
        bool stopPreRoll = false;
        {
            std::lock_guard lock(mutex_);
            if (playing_ && started_ && write_ < play_) {
                // The device reached W before this frame's sound was there: move W one
                // interval ahead of the device and make the gap silent, so that nothing
                // stale is played and the writer has room again.
                lost_ += (play_ - write_ + interval_ - 1) / interval_;
                write_ = play_ + interval_;
                FillLocked(play_, interval_);
                resynced_ = true;
            }
            const uint64_t reader = playing_ ? play_ : resume_;
            const uint64_t ahead = write_ > reader ? write_ - reader : 0;
            const uint64_t space = bufferSize_ - std::min<uint64_t>(ahead, bufferSize_);
            PutLocked(chunk_, static_cast<size_t>(std::min<uint64_t>(space, chunk_.size())), frame);
            if (!started_ && wrapped_) {
                // The first frames are in place: the silent pre-roll ends here.
                started_ = true;
                stopPreRoll = true;
            }
            if (started_)
                ++ticks;
        }
        if (stopPreRoll) {
            sink_.Stop();
            std::lock_guard lock(mutex_);
            staleUpTo_ = posted_;
        }
    }
}

bool CSoundOutput::Ready() const
{
    std::lock_guard lock(mutex_);
    return ready_;
}

void CSoundOutput::TopUp()
{
    for (;;) {
        uint32_t frame = 0;
        {
            std::lock_guard lock(mutex_);
            if (write_ - resume_ >= 2 * uint64_t{interval_} || nextFrame_ >= loadLimit_)
                return;
            frame = nextFrame_++;
        }
        LoadFrame(frame, chunk_);
        std::lock_guard lock(mutex_);
        const uint64_t space = bufferSize_ - std::min<uint64_t>(write_ - resume_, bufferSize_);
        PutLocked(chunk_, static_cast<size_t>(std::min<uint64_t>(space, chunk_.size())), frame);
    }
}

void CSoundOutput::Start()
{
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        if (!ready_)
            return;
        resume = !playing_;
    }
    if (resume) {
        // The device reads ahead in blocks: with less than two intervals of sound in
        // front of it, it would overtake W before the first notification is answered.
        TopUp();
        std::lock_guard lock(mutex_);
        play_ = resume_;
        playing_ = true;
        started_ = true;
    }
    sink_.Play();
}

void CSoundOutput::Pause()
{
    {
        std::lock_guard lock(mutex_);
        if (!ready_ || !playing_)
            return;
        playing_ = false;
        resynced_ = false;
        std::fill(ring_.begin(), ring_.end(), silence_);
        spans_.clear();
    }
    sink_.Stop();
    std::lock_guard lock(mutex_);
    // Resume one sample before where the device stopped; W keeps the lead.
    resume_ = play_ - blockAlign_;
    write_ = resume_ + uint64_t{lead_} * interval_;
    staleUpTo_ = posted_;
}

void CSoundOutput::SeekTo(uint32_t frame)
{
    {
        std::lock_guard lock(mutex_);
        if (!ready_)
            return;
        nextFrame_ = frame;
        ++nextFrame_;
    }
    LoadFrame(frame, chunk_);
    std::lock_guard lock(mutex_);
    const uint64_t at = write_;
    PutLocked(chunk_, chunk_.size(), frame);
    // The resume position moves with W, but never past the start of the sought
    // frame's sound (right after loading, nothing lies between them yet).
    resume_ = std::min(resume_ + chunk_.size(), at);
}

void CSoundOutput::SetVolume(int hundredthsDb)
{
    std::lock_guard lock(mutex_);
    volume_ = hundredthsDb;
    gain_ = GainOfVolume(hundredthsDb);
}

void CSoundOutput::Finish()
{
    {
        std::lock_guard lock(mutex_);
        if (!ready_)
            return;
        ready_ = false;
        playing_ = false;
        std::fill(ring_.begin(), ring_.end(), silence_);
    }
    sink_.Stop();
    sink_.Close();
    std::lock_guard lock(mutex_);
    started_ = false;
    resynced_ = false;
    spans_.clear();
    ring_.clear();
    ring_.shrink_to_fit();
}

void CSoundOutput::CopyOutLocked(uint8_t* out, size_t n) const
{
    const size_t pos = static_cast<size_t>(play_ % bufferSize_);
    size_t valid = 0;
    // Past W the ring holds nothing new: silence, not sound from a ring ago.
    if (playing_ && write_ > play_)
        valid = static_cast<size_t>(std::min<uint64_t>(n, write_ - play_));
    std::memcpy(out, ring_.data() + pos, valid);
    std::memset(out + valid, silence_, n - valid);
}

void CSoundOutput::Pull(uint8_t* out, size_t bytes)
{
    uint64_t firstPost = 0, lastPost = 0;
    {
        std::lock_guard lock(mutex_);
        if (!ready_ || ring_.empty()) {
            std::memset(out, silence_, bytes);
            return;
        }
        const uint64_t b = bufferSize_;
        size_t done = 0;
        while (done < bytes) {
            const uint64_t pos = play_ % b;
            // Notification k sits one sample before the end of interval k, the last
            // one sample before the ring's end.
            uint64_t target = b;
            if (pos < b - blockAlign_) {
                const uint64_t k = (pos + blockAlign_) / interval_;
                target = k + 1 < notifications_ ? (k + 1) * interval_ - blockAlign_ : b - blockAlign_;
            }
            const size_t step = static_cast<size_t>(std::min<uint64_t>(bytes - done, target - pos));
            CopyOutLocked(out + done, step);
            play_ += step;
            done += step;
            if (target < b && play_ % b == target) {
                lastPost = ++posted_;
                if (firstPost == 0)
                    firstPost = lastPost;
            }
        }
        ApplyGain(out, bytes, format_.bitsPerSample, gain_);
    }
    for (uint64_t c = firstPost; c != 0 && c <= lastPost; ++c)
        player_.Post(Message{WM_SOUND_PLAYED, c, 0});
}

double CSoundOutput::AudioClockFrame() const
{
    std::lock_guard lock(mutex_);
    if (!ready_ || !playing_)
        return -1.0;
    for (const Span& s : spans_)
        if (s.begin <= play_ && play_ < s.end)
            return s.frame + static_cast<double>(play_ - s.begin) / static_cast<double>(s.end - s.begin);
    return -1.0;
}

uint32_t CSoundOutput::BufferSize() const { std::lock_guard lock(mutex_); return bufferSize_; }
uint32_t CSoundOutput::Interval() const { std::lock_guard lock(mutex_); return interval_; }
uint16_t CSoundOutput::Notifications() const { std::lock_guard lock(mutex_); return notifications_; }
uint32_t CSoundOutput::Lead() const { std::lock_guard lock(mutex_); return lead_; }
bool CSoundOutput::Playing() const { std::lock_guard lock(mutex_); return playing_; }
bool CSoundOutput::Started() const { std::lock_guard lock(mutex_); return started_; }
uint32_t CSoundOutput::NextFrame() const { std::lock_guard lock(mutex_); return nextFrame_; }
uint64_t CSoundOutput::LostFrames() const { std::lock_guard lock(mutex_); return lost_; }
uint64_t CSoundOutput::NotificationCount() const { std::lock_guard lock(mutex_); return posted_; }
bool CSoundOutput::Resynced() const { std::lock_guard lock(mutex_); return resynced_; }
int CSoundOutput::Volume() const { std::lock_guard lock(mutex_); return volume_; }
SoundFormat CSoundOutput::Format() const { std::lock_guard lock(mutex_); return format_; }

uint32_t CSoundOutput::WritePosition() const
{
    std::lock_guard lock(mutex_);
    return bufferSize_ ? static_cast<uint32_t>(write_ % bufferSize_) : 0;
}

uint32_t CSoundOutput::ResumePosition() const
{
    std::lock_guard lock(mutex_);
    return bufferSize_ ? static_cast<uint32_t>(resume_ % bufferSize_) : 0;
}

uint32_t CSoundOutput::PlayPosition() const
{
    std::lock_guard lock(mutex_);
    return bufferSize_ ? static_cast<uint32_t>(play_ % bufferSize_) : 0;
}

} // namespace corvid
