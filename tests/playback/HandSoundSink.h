// An audio device for tests that plays only what the test pulls, from the test's
// thread, while the player thread starts and stops it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "playback/SoundSink.h"

namespace corvid::test {

class HandSoundSink : public ISoundSink {
public:
    bool Open(const SoundFormat& format, std::function<void(uint8_t*, size_t)> pull) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        format_ = format;
        pull_ = std::move(pull);
        return true;
    }
    void Play() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        playing_ = true;
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        playing_ = false;
    }
    void Close() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pull_ = nullptr;
        playing_ = false;
    }
    // The device plays `bytes` bytes (nothing while stopped).
    void Pull(size_t bytes)
    {
        std::vector<uint8_t> out(bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        if (pull_ && playing_)
            pull_(out.data(), out.size());
    }
    uint32_t BytesPerSecond()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return format_.samplesPerSecond * format_.channels * (format_.bitsPerSample / 8);
    }

private:
    std::mutex mutex_;
    SoundFormat format_;
    std::function<void(uint8_t*, size_t)> pull_;
    bool playing_ = false;
};

} // namespace corvid::test
