// The history search's thresholds as the panel and the command line take them: the
// threshold edits' texts and spin positions, the speed spin, and the criteria.
#pragma once

#include "jobs/HistorySearch.h"

#include <string>
#include <string_view>

namespace corvid {

inline constexpr int kSpeedSpinMax = 255;     // km/h
inline constexpr int kThresholdSpinMax = 999; // hundredths of G

// The edit's text for a spin position p (hundredths of G): "%d.%d%d", so 150 reads "1.50".
std::string ThresholdText(int p);

// An edit's text read back: the spin position (hundredths of G, rounded to the nearest
// hundredth and held to 0..999) and whether the edit must be rewritten with
// ThresholdText because its value was out of range (above 9.99 G or below 0).
struct ThresholdReading {
    int position = 0;
    bool rewrite = false;
};
ThresholdReading ReadThreshold(std::string_view text);

// The speed edit's text read back as the spin position 0..255.
int ReadSpeed(std::string_view text);

// The search state of the panel's values: speed in km/h, thresholds as spin positions
// (hundredths of G; the search takes thousandths).
HistorySearchCriteria SearchCriteria(bool bySpeed, bool byAcceleration, bool x, bool y, bool z, int speed, int px,
                                     int py, int pz);

} // namespace corvid
