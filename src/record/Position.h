// GPS values as the recorder logs them, and their conversion from the Tokyo Datum
// (Bessel 1841) to WGS 84.
#pragma once

#include <cstdint>

namespace corvid {

struct Wgs84Position {
    double latitude = 0;  // degrees, north positive; 0 when the raw latitude is 0
    double longitude = 0; // degrees, east positive; 0 when the raw longitude is 0
    double height = 0;    // metres above the WGS 84 ellipsoid; 0 when the raw height is 0
};

// Raw latitude and longitude in 1/600000 degree on the Tokyo Datum (the form of
// frame records: height taken as 0, result height 0).
Wgs84Position TokyoToWgs84(int32_t latitude, int32_t longitude);
// The same with a raw height in millimetres (the form of log records).
Wgs84Position TokyoToWgs84(int32_t latitude, int32_t longitude, int32_t height);

// Raw speed (cm/s) in km/h and raw heading (1/100000 degree) in degrees. The speed is
// raw × 36 / 1000 rather than raw × 0.036: 0.036 has no exact binary form, and 1500 cm/s
// would come out as 53.99999… and be shown truncated as 53 km/h instead of 54.
inline double SpeedKmh(uint32_t raw) { return double(raw) * 36.0 / 1000.0; }
inline double HeadingDegrees(uint32_t raw) { return raw * 0.00001; }

} // namespace corvid
