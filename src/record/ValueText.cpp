/*
 * Formats GPS and motion values as display text. Latitude and longitude become degrees, minutes
 * and seconds with a hemisphere letter. Headings become one of eight compass points, speeds become
 * whole km/h, and fixed-point integers become two-decimal strings. An invalid value gets its
 * placeholder from the header instead.
 */
#include "record/ValueText.h"

#include <cmath>
#include <cstdio>

namespace corvid {
namespace {

std::string Dms(double v, char positive, char negative) {
    double a = std::fabs(v);
    if (!std::isfinite(a) || a > 1e6) a = 0; // never an undefined conversion below
    // Worked through for 35.6895: d = 35, f = 0.6895 × 60 = 41.37, m = 41, s = 0.37 × 60 = 22.2.
    int d = int(a);
    double f = (a - d) * 60;
    int m = int(f);
    double s = (f - m) * 60;
    char buf[64];
    // The hemisphere comes from the signed v, so -35.6895 prints 35°41'22.20"S.
    std::snprintf(buf, sizeof buf, "%0d°%02d'%05.2f\"%c", d, m, s, v < 0 ? negative : positive);
    return buf;
}

} // namespace

std::string FormatLatitude(double degrees, bool valid) {
    return valid ? Dms(degrees, 'N', 'S') : std::string(kLatitudePlaceholder);
}

std::string FormatLongitude(double degrees, bool valid) {
    return valid ? Dms(degrees, 'E', 'W') : std::string(kLongitudePlaceholder);
}

std::string FormatHeading(double h, bool valid) {
    if (!valid) return std::string(kHeadingPlaceholder);
    // Each point covers 45° centred on its direction. Values from 337.5 up, and negative values,
    // count as north too.
    if (std::isnan(h) || h < 22.5) return "[北]";
    if (h < 67.5) return "[北東]";
    if (h < 112.5) return "[東]";
    if (h < 157.5) return "[南東]";
    if (h < 202.5) return "[南]";
    if (h < 247.5) return "[南西]";
    if (h < 292.5) return "[西]";
    if (h < 337.5) return "[北西]";
    return "[北]";
}

std::string FormatSpeed(double kmh, bool valid) {
    if (!valid) return std::string(kSpeedPlaceholder);
    if (!std::isfinite(kmh) || std::fabs(kmh) > 2e9) kmh = 0; // keeps the int conversion defined
    // The int conversion truncates toward zero: 59.9 gives "59".
    return std::to_string(int(kmh));
}

std::string FormatAcceleration(int v) {
    const char* sign = v < 0 ? "-" : " ";
    // Widening to long before negating keeps the magnitude of INT_MIN representable.
    long a = v < 0 ? -long(v) : long(v);
    char buf[48];
    // For 1234: a / 1000 = 1, (a / 100) % 10 = 2, (a / 10) % 10 = 3, giving " 1.23".
    std::snprintf(buf, sizeof buf, "%s%ld.%ld%ld", sign, a / 1000, (a / 100) % 10, (a / 10) % 10);
    return buf;
}

std::string FormatHundredths(int n) {
    const char* sign = n < 0 ? "-" : "";
    long a = n < 0 ? -long(n) : long(n);
    char buf[48];
    // For -5: the sign is "-", 5 / 100 = 0, (5 % 100) / 10 = 0 and 5 % 10 = 5, giving "-0.05".
    std::snprintf(buf, sizeof buf, "%s%ld.%ld%ld", sign, a / 100, (a % 100) / 10, a % 10);
    return buf;
}

} // namespace corvid
