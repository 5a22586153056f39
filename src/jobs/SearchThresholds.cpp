/*
 * Converts between the threshold edits' texts and their spin positions, reads the speed edit, and
 * builds search criteria with each value held to its spin range.
 */
#include "jobs/SearchThresholds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvid {

std::string ThresholdText(int p)
{
    p = std::clamp(p, 0, kThresholdSpinMax);
    char text[16];
    // Position 150 gives "1.50" and 7 gives "0.07", and the clamp keeps the text at most "9.99".
    std::snprintf(text, sizeof text, "%d.%d%d", p / 100, (p % 100) / 10, p % 10);
    return text;
}

namespace {

bool ParseNumber(std::string_view text, double& value)
{
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    // True when a leading number was read; trailing text is ignored, so "1.5G" reads 1.5.
    return end != copy.c_str();
}

} // namespace

ThresholdReading ReadThreshold(std::string_view text)
{
    double value = 0;
    ThresholdReading out;
    if (!ParseNumber(text, value) || !std::isfinite(value)) {
        // Nothing readable counts as 0, as an empty edit does.
        out.rewrite = !text.empty();
        return out;
    }
    // Rounded: "1.15" is 115 hundredths, not 114.9999.
    const double p = std::round(value * 100.0);
    // "12" is 1200 hundredths, so it is held to 999 and rewritten; "-0.5" is −50, so it is read as
    // 0 and rewritten.
    if (p > kThresholdSpinMax) {
        out.position = kThresholdSpinMax;
        out.rewrite = true;
    } else if (p < 0) {
        out.rewrite = true;
    } else {
        out.position = int(p);
    }
    return out;
}

int ReadSpeed(std::string_view text)
{
    double value = 0;
    if (!ParseNumber(text, value) || !std::isfinite(value))
        return 0;
    // Clamped, then truncated: "80.9" reads 80 and "300" reads 255.
    return int(std::clamp(value, 0.0, double(kSpeedSpinMax)));
}

HistorySearchCriteria SearchCriteria(bool bySpeed, bool byAcceleration, bool x, bool y, bool z, int speed, int px,
                                     int py, int pz)
{
    HistorySearchCriteria c;
    c.bySpeed = bySpeed;
    c.byAcceleration = byAcceleration;
    c.axisX = x, c.axisY = y, c.axisZ = z;
    c.speed = uint16_t(std::clamp(speed, 0, kSpeedSpinMax));
    // Spin positions are hundredths and the search takes thousandths, so 150 becomes 1500, and the
    // largest value is 9990.
    c.accelX = uint16_t(std::clamp(px, 0, kThresholdSpinMax) * 10);
    c.accelY = uint16_t(std::clamp(py, 0, kThresholdSpinMax) * 10);
    c.accelZ = uint16_t(std::clamp(pz, 0, kThresholdSpinMax) * 10);
    return c;
}

} // namespace corvid
