#include <gtest/gtest.h>

#include <cmath>

#include "record/Position.h"

namespace corvid {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t Raw(double degrees) { return int32_t(degrees * 600000.0 + (degrees < 0 ? -0.5 : 0.5)); }

struct Xyz {
    double x, y, z;
};

// Geodetic → geocentric on an ellipsoid (the textbook forward formula).
Xyz Geocentric(double latDeg, double lonDeg, double h, double a, double b) {
    double e2 = (a * a - b * b) / (a * a);
    double phi = latDeg * kPi / 180, lam = lonDeg * kPi / 180;
    double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    return {(n + h) * std::cos(phi) * std::cos(lam), (n + h) * std::cos(phi) * std::sin(lam),
            (n * (1 - e2) + h) * std::sin(phi)};
}

const double kBesselA = 6377397.155, kBesselB = 6356078.962818188;
const double kWgsA = 6378137.0, kWgsB = 6356752.314245179;

TEST(TokyoToWgs84, AgreesWithTheSurveyApproximationAroundJapan) {
    // The Geospatial Information Authority's first-order formula for Tokyo Datum →
    // WGS 84, good to some metres on the main islands.
    const struct {
        double lat, lon;
    } places[] = {{35.6895, 139.6917}, {43.0642, 141.3469}, {33.5902, 130.4017}, {34.6937, 135.5023}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.lat);
        double lat = p.lat - 0.00010695 * p.lat + 0.000017464 * p.lon + 0.0046017;
        double lon = p.lon - 0.000046038 * p.lat - 0.000083043 * p.lon + 0.010040;
        Wgs84Position w = TokyoToWgs84(Raw(p.lat), Raw(p.lon));
        EXPECT_NEAR(w.latitude, lat, 1e-4);
        EXPECT_NEAR(w.longitude, lon, 1e-4);
        EXPECT_EQ(w.height, 0.0);
    }
}

TEST(TokyoToWgs84, HeightFormIsTheShiftedPointOnWgs84) {
    // The converted latitude, longitude and height must name the same geocentric point
    // as the Tokyo position moved by the datum shift (-147, +506, +687) m.
    const double lat = 35.6895, lon = 139.6917, h = 40.0;
    Xyz t = Geocentric(Raw(lat) / 600000.0, Raw(lon) / 600000.0, h, kBesselA, kBesselB);
    Xyz expected{t.x - 147, t.y + 506, t.z + 687};
    Wgs84Position w = TokyoToWgs84(Raw(lat), Raw(lon), int32_t(h * 1000));
    Xyz got = Geocentric(w.latitude, w.longitude, w.height, kWgsA, kWgsB);
    EXPECT_NEAR(got.x, expected.x, 0.01);
    EXPECT_NEAR(got.y, expected.y, 0.01);
    EXPECT_NEAR(got.z, expected.z, 0.01);
    EXPECT_GT(std::fabs(w.height - h), 1.0); // the ellipsoids differ: the height moves
}

TEST(TokyoToWgs84, ZeroRawValuesGiveZero) {
    const double lon = 139.6917;
    Wgs84Position w = TokyoToWgs84(0, Raw(lon), 5000);
    EXPECT_EQ(w.latitude, 0.0);
    // On the equator the Tokyo point is (a cos λ, a sin λ, 0) before the shift.
    double lam = Raw(lon) / 600000.0 * kPi / 180;
    double expected = std::atan2(kBesselA * std::sin(lam) + 506, kBesselA * std::cos(lam) - 147) * 180 / kPi;
    EXPECT_NEAR(w.longitude, expected, 1e-7);
    EXPECT_NE(w.longitude, Raw(lon) / 600000.0);

    Wgs84Position none = TokyoToWgs84(0, 0, 0);
    EXPECT_EQ(none.latitude, 0.0);
    EXPECT_EQ(none.longitude, 0.0);
    EXPECT_EQ(none.height, 0.0);

    Wgs84Position noLon = TokyoToWgs84(Raw(35.0), 0);
    EXPECT_EQ(noLon.longitude, 0.0);
    EXPECT_NEAR(noLon.latitude, 35.0, 0.01);
}

TEST(RawGpsValues, SpeedAndHeadingUnits) {
    EXPECT_DOUBLE_EQ(SpeedKmh(1000), 36.0);         // 10 m/s
    EXPECT_DOUBLE_EQ(HeadingDegrees(9000000), 90.0); // east
}

TEST(RawGpsValues, WholeKilometresPerHourTruncateToThemselves) {
    // cm/s values that are whole km/h (k km/h = k / 0.036 cm/s, i.e. k × 250 / 9) must not
    // come out a hair below k and lose a km/h when truncated.
    for (int kmh = 0; kmh <= 300; kmh += 9) {
        const uint32_t raw = uint32_t(kmh * 250 / 9);
        EXPECT_EQ(int(SpeedKmh(raw)), kmh) << raw << " cm/s";
    }
    EXPECT_EQ(int(SpeedKmh(1500)), 54);
}

} // namespace
} // namespace corvid
