// An audio device seen from the sound output: it is opened with a PCM format and a
// pull function, and while it plays it calls that function on its own thread for the
// next bytes to send to the speakers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvid {

struct SoundFormat { uint32_t samplesPerSecond = 0; uint8_t channels = 0; uint8_t bitsPerSample = 0; };

class ISoundSink {   // an audio device that pulls bytes from a callback on its own thread
public:
    virtual ~ISoundSink() = default;
    // Opens the device stopped. The pull function must fill exactly `bytes` bytes.
    virtual bool Open(const SoundFormat& format, std::function<void(uint8_t* out, size_t bytes)> pull) = 0;
    virtual void Play() = 0;      // the device pulls
    virtual void Stop() = 0;      // no pull is running or will run after this returns, until Play
    virtual void Close() = 0;
};

} // namespace corvid
