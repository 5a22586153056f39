/*
 * Converts Tokyo Datum positions to WGS 84. The raw angles become radians, the Bessel point
 * becomes Earth-centred coordinates, a fixed shift is added, and Bowring's formula gives the WGS
 * 84 latitude. Both overloads share one conversion and differ only in using the raw height.
 */
#include "record/Position.h"

#include <cmath>

namespace corvid {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Geocentric three-parameter shift Tokyo → WGS 84, back to geodetic coordinates by
// Bowring's formula.
Wgs84Position Convert(int32_t rawLat, int32_t rawLon, int32_t rawHeight, bool withHeight) {
    // Bessel 1841 (a1, b1) and WGS 84 (a2, b2) semi-axes, with squared first eccentricities e1sq
    // and e2sq and the WGS 84 squared second eccentricity ep2sq.
    const double a1 = 6377397.155, b1 = 6356078.962818188;
    const double e1sq = (a1 * a1 - b1 * b1) / (a1 * a1);
    const double a2 = 6378137.0, b2 = 6356752.314245179;
    const double e2sq = (a2 * a2 - b2 * b2) / (a2 * a2);
    const double ep2sq = (a2 * a2 - b2 * b2) / (b2 * b2);

    // Example: raw 21000000 is 35 degrees.
    const double phi = rawLat / 600000.0 * kDegToRad;
    const double lambda = rawLon / 600000.0 * kDegToRad;
    const double h = withHeight ? rawHeight * 0.001 : 0.0;

    const double sinPhi = std::sin(phi);
    const double n = a1 / std::sqrt(1 - e1sq * sinPhi * sinPhi);
    const double x = (n + h) * std::cos(phi) * std::cos(lambda) - 147;
    const double y = (n + h) * std::cos(phi) * std::sin(lambda) + 506;
    const double z = ((1 - e1sq) * n + h) * sinPhi + 687;

    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan(z * a2 / (p * b2));
    const double st = std::sin(theta), ct = std::cos(theta);
    const double lat = std::atan((z + ep2sq * b2 * st * st * st) / (p - e2sq * a2 * ct * ct * ct));

    Wgs84Position out;
    out.latitude = rawLat == 0 ? 0.0 : lat * kRadToDeg;
    // Example: at 135° east x < 0 and y > 0, so atan(y / x) is −45° and adding 180 gives 135°.
    out.longitude = rawLon == 0 ? 0.0 : std::atan(y / x) * kRadToDeg + 180;
    if (withHeight && rawHeight != 0) {
        const double sl = std::sin(lat);
        out.height = p / std::cos(lat) - a2 / std::sqrt(1 - e2sq * sl * sl);
    }
    return out;
}

} // namespace

Wgs84Position TokyoToWgs84(int32_t latitude, int32_t longitude) {
    return Convert(latitude, longitude, 0, false);
}

Wgs84Position TokyoToWgs84(int32_t latitude, int32_t longitude, int32_t height) {
    return Convert(latitude, longitude, height, true);
}

} // namespace corvid
