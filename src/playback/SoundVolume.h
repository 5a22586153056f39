// Volume of the sound output: hundredths of a decibel (0 = full, -10000 = silent)
// turned into a linear gain, and that gain applied to PCM samples around their
// silence level (128 for unsigned 8-bit, 0 for signed 16-bit little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvid {

inline constexpr int kSilentVolume = -10000;   // hundredths of a decibel
inline constexpr int kFullVolume = 0;

// 10^(v / 2000); 0 at or below kSilentVolume; values above full volume count as full.
double GainOfVolume(int hundredthsDb);

// The byte that fills silence: 0x80 for unsigned 8-bit samples, 0 for signed 16-bit.
uint8_t SilenceByte(uint8_t bitsPerSample);

// Scales the samples in place (a trailing half 16-bit sample is left as it is).
// A gain of 1 leaves the bytes unchanged; a gain of 0 makes them silence.
void ApplyGain(uint8_t* samples, size_t bytes, uint8_t bitsPerSample, double gain);

} // namespace corvid
