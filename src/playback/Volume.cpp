/*
 * Maps a volume position to its attenuation and steps or clamps positions within 8 … 58.
 */
#include "playback/Volume.h"

#include <algorithm>
#include <cmath>

namespace corvid {

int VolumeAttenuation(int level)
{
    // Example: level 33 gives x = 50 and 1000 × log10(0.5) ≈ −301.
    int x = 2 * level - 16;
    if (x <= 0)
        return kSilence;
    if (x > 100)
        return 0;
    return static_cast<int>(1000.0 * std::log10(x / 100.0));
}

int VolumeDown(int level)
{
    return std::max(level - 10, kVolumeMin);
}

int VolumeUp(int level)
{
    return std::min(level + 10, kVolumeMax);
}

int ClampVolume(int level)
{
    return std::clamp(level, kVolumeMin, kVolumeMax);
}

} // namespace corvid
