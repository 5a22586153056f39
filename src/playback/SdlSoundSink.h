// The audio device of the desktop viewer: SDL2 audio in callback mode. The device
// buffer is kept small (about 10 ms) so that a frame's notification, which the pull
// posts, comes at most that much after the frame's sound was handed to the device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "playback/SoundSink.h"

namespace corvid {

class CSdlSoundSink : public ISoundSink {
public:
    CSdlSoundSink() = default;
    ~CSdlSoundSink() override;
    CSdlSoundSink(const CSdlSoundSink&) = delete;
    CSdlSoundSink& operator=(const CSdlSoundSink&) = delete;

    // Fails (false, Error() says why) when SDL has no audio device for the format,
    // or when the sink is already open.
    bool Open(const SoundFormat& format, std::function<void(uint8_t* out, size_t bytes)> pull) override;
    void Play() override;
    void Stop() override;
    void Close() override;

    const std::string& Error() const { return error_; }
    // Sample frames the device asks for at a time (0 when not open).
    uint32_t DeviceSamples() const { return deviceSamples_; }

private:
    static void Callback(void* self, uint8_t* stream, int len);

    std::function<void(uint8_t* out, size_t bytes)> pull_;
    uint32_t device_ = 0;
    uint32_t deviceSamples_ = 0;
    std::string error_;
};

} // namespace corvid
