#include "playback/SdlSoundSink.h"

#include <SDL.h>

namespace corvid {

namespace {

// The largest power of two not above a hundredth of a second of samples.
uint16_t DeviceBufferSamples(uint32_t samplesPerSecond)
{
    uint32_t samples = 64;
    while (samples * 2 <= samplesPerSecond / 100 && samples < 4096)
        samples *= 2;
    return static_cast<uint16_t>(samples);
}

} // namespace

CSdlSoundSink::~CSdlSoundSink()
{
    Close();
    // With no SDL part left in use, SDL's own bookkeeping (driver names, hints) goes too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

bool CSdlSoundSink::Open(const SoundFormat& format, std::function<void(uint8_t* out, size_t bytes)> pull)
{
    if (device_ != 0) {
        error_ = "the sound device is already open";
        return false;
    }
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels == 0 ||
        format.samplesPerSecond == 0 || !pull) {
        error_ = "unsupported sound format";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    pull_ = std::move(pull);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSecond);
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = format.channels;
    want.samples = DeviceBufferSamples(format.samplesPerSecond);
    want.callback = &CSdlSoundSink::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, so the pull
    // always sees the recording's own format. The device starts paused.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        error_ = std::string("cannot open the sound device: ") + SDL_GetError();
        pull_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = device;
    deviceSamples_ = have.samples;
    error_.clear();
    return true;
}

void CSdlSoundSink::Callback(void* self, uint8_t* stream, int len)
{
    static_cast<CSdlSoundSink*>(self)->pull_(stream, static_cast<size_t>(len));
}

void CSdlSoundSink::Play()
{
    if (device_ != 0)
        SDL_PauseAudioDevice(device_, 0);
}

void CSdlSoundSink::Stop()
{
    if (device_ == 0)
        return;
    // Pausing takes the device lock that every callback runs under, so once it
    // returns no pull is running and none starts until Play. Taking the lock once
    // more makes that hold for drivers with a lock of their own as well.
    SDL_PauseAudioDevice(device_, 1);
    SDL_LockAudioDevice(device_);
    SDL_UnlockAudioDevice(device_);
}

void CSdlSoundSink::Close()
{
    if (device_ == 0)
        return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    deviceSamples_ = 0;
    pull_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace corvid
