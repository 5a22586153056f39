/*
 * Builds the four triangle strips of the dual-fisheye sphere. MeshPoint places ring j, azimuth n
 * of one half on the unit sphere and inside that half's image circle. Strip interleaves
 * neighbouring rings. BuildSphereMesh runs it over the body rings and over the faded band rings,
 * whose colour comes from BandColour.
 */
#include "playback/SphereMesh.h"

#include <cmath>
#include <numbers>

namespace corvid {

float RadiusFactor(float uScale) {
    // The test is exact: only a u scale of exactly 0.5 takes the smaller factor.
    return uScale == 0.5f ? 0.445f : 0.463f;
}

BodyVertex MeshPoint(SphereHalf half, int ring, int n, float uScale, float vScale, bool mirrored) {
    const float ringFraction = float(ring) / float(kMeshRingSteps);
    const float theta = ringFraction * std::numbers::pi_v<float> / 2.0f;
    // Polar angle and texture radius both grow linearly with the ring: ring 255 lies on the
    // equator at radius RadiusFactor, and ring 271 goes past both.
    const float r = ringFraction * RadiusFactor(uScale);
    // Dividing by 63 makes n = 0 and n = 63 land on the same point, which closes the ring.
    const float phi = float(n) * 2.0f * std::numbers::pi_v<float> / float(kRingPoints - 1);
    const float m = mirrored ? -1.0f : 1.0f;
    const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const float sinTheta = std::sin(theta), cosTheta = std::cos(theta);

    BodyVertex p{};
    // The left half is the upper hemisphere with its circle centred at u = 0.25; the right half
    // negates x and y and centres its circle at u = 0.75.
    if (half == SphereHalf::Left) {
        p.x = -sinPhi * sinTheta * m;
        p.y = cosTheta;
        p.u = 0.25f + r * cosPhi * uScale;
    } else {
        p.x = sinPhi * sinTheta * m;
        p.y = -cosTheta;
        p.u = 0.75f + r * cosPhi * uScale;
    }
    p.z = cosPhi * sinTheta;
    p.v = 0.5f + r * sinPhi * vScale;
    return p;
}

uint32_t BandColour(SphereHalf half, int d) {
    const uint32_t a = BandAlpha(d);
    if (half == SphereHalf::Left) return a << 24 | 0x00FFFFFFu;
    // Pair 1 gives alpha 248 and colour 0xF8F8F8F8.
    return a << 24 | a << 16 | a << 8 | a;
}

namespace {

// One strip over `pairs` ring pairs starting at `firstRing`: ring j and j + 1
// interleaved point by point.
template <class Vertex, class Make>
std::vector<Vertex> Strip(int firstRing, int pairs, Make make) {
    std::vector<Vertex> out;
    out.reserve(size_t(pairs) * kRingPoints * 2);
    for (int j = firstRing; j < firstRing + pairs; ++j) {
        for (int n = 0; n < kRingPoints; ++n) {
            out.push_back(make(j, n, j - firstRing));
            out.push_back(make(j + 1, n, j - firstRing));
        }
    }
    return out;
}

} // namespace

bool BuildSphereMesh(float uScale, float vScale, bool mirrored, SphereMesh& mesh) {
    // Checked before any strip is assigned, so a failure leaves the mesh unchanged.
    if (uScale < 0.0f || vScale < 0.0f) return false;
    auto body = [&](SphereHalf half) {
        return Strip<BodyVertex>(0, kBodyRingPairs, [&](int ring, int n, int) {
            return MeshPoint(half, ring, n, uScale, vScale, mirrored);
        });
    };
    auto band = [&](SphereHalf half) {
        return Strip<BandVertex>(kBandFirstRing, kBandRingPairs, [&](int ring, int n, int d) {
            BodyVertex p = MeshPoint(half, ring, n, uScale, vScale, mirrored);
            return BandVertex{p.x, p.y, p.z, BandColour(half, d), p.u, p.v};
        });
    };
    mesh.leftBody = body(SphereHalf::Left);
    mesh.rightBody = body(SphereHalf::Right);
    mesh.leftBand = band(SphereHalf::Left);
    mesh.rightBand = band(SphereHalf::Right);
    return true;
}

} // namespace corvid
