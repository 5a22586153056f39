// Figures of one viewing: how long it played, how many pictures were made and shown,
// how the sound ticks arrived and how far the picture stood from the sound. The
// viewer writes them as one JSON object when asked (--stats), for benchmarks and
// scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvid {

struct PlaybackStats {
    double seconds = 0;               // time spent in a playing mode
    uint64_t framesShown = 0;         // pictures painted on screen
    uint64_t picturesDecoded = 0;     // pictures fetched by the player
    uint64_t ticks = 0;               // sound frames reported by the output
    uint64_t ticksLost = 0;           // frames of sound the device reached before they were written
    std::vector<double> avOffsetsMs;  // picture minus sound, one per picture shown with sound
    std::vector<double> paintMs;      // time of each paint
};

// The median and the 95th percentile (nearest rank) of the absolute values; 0 when empty.
double MedianAbs(std::vector<double> values);
double Percentile95Abs(std::vector<double> values);

// {"seconds", "framesShown", "picturesDecoded", "ticks", "ticksLost",
//  "avOffsetMedianMs", "avOffsetP95Ms", "paintMeanMs", "paintWorstMs"}
std::string PlaybackStatsJson(const PlaybackStats& stats);

// Writes the JSON object and a newline; false when the file cannot be written.
bool WritePlaybackStats(const std::string& path, const PlaybackStats& stats);

} // namespace corvid
