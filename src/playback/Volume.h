// The volume position of the player (8 … 58, the volume slider shows position − 8) and
// the sound attenuation it gives, in hundredths of a decibel.
#pragma once

namespace corvid {

inline constexpr int kVolumeMin = 8;
inline constexpr int kVolumeMax = 58;
inline constexpr int kSilence = -10000;

// 0 at the top, kSilence at the bottom, else 1000 × log10(v / 100) with v = 2 × level − 16
// (truncated).
int VolumeAttenuation(int level);
int VolumeDown(int level); // 10 lower, not below 8
int VolumeUp(int level);   // 10 higher, not above 58
int ClampVolume(int level);

} // namespace corvid
