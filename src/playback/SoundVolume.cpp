/*
 * Turns a volume in hundredths of a decibel into a linear gain and scales PCM bytes in place about
 * their silence level. Gains of 1 or more leave the buffer alone, and gains of 0 or less fill it
 * with the silence byte.
 */
#include "playback/SoundVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvid {

double GainOfVolume(int hundredthsDb)
{
    if (hundredthsDb <= kSilentVolume)
        return 0.0;
    if (hundredthsDb >= kFullVolume)
        return 1.0;
    // Amplitude decibels are 20 log10(gain), so hundredths divide by 2000: -600 gives 10^-0.3,
    // about 0.501.
    return std::pow(10.0, hundredthsDb / 2000.0);
}

uint8_t SilenceByte(uint8_t bitsPerSample)
{
    return bitsPerSample == 8 ? 0x80 : 0x00;
}

void ApplyGain(uint8_t* samples, size_t bytes, uint8_t bitsPerSample, double gain)
{
    if (gain >= 1.0)
        return;
    if (gain <= 0.0) {
        // An odd 16-bit length keeps its last byte untouched, just as the scaling loop below does.
        if (bitsPerSample == 16)
            bytes &= ~size_t{1};
        std::memset(samples, SilenceByte(bitsPerSample), bytes);
        return;
    }
    if (bitsPerSample == 8) {
        for (size_t i = 0; i < bytes; ++i) {
            const double v = 128.0 + (static_cast<int>(samples[i]) - 128) * gain;
            samples[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
        return;
    }
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int16_t s = static_cast<int16_t>(samples[i] | (samples[i + 1] << 8));
        const long v = std::clamp(std::lround(s * gain), -32768L, 32767L);
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        samples[i] = static_cast<uint8_t>(u & 0xFF);
        samples[i + 1] = static_cast<uint8_t>(u >> 8);
    }
}

} // namespace corvid
