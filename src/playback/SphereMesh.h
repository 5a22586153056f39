// The sphere mesh that carries a dual-fisheye picture: the left image circle is
// laid over the upper hemisphere (+y), the right one over the lower (-y), and two
// coinciding bands across the equator blend one image into the other.
// Pure math: no graphics API, so the renderer and the CPU projection share it.
#pragma once

#include <cstdint>
#include <vector>

namespace corvid {

// Rings are spaced evenly in polar angle: ring j lies at (j / 255) * 90 degrees.
inline constexpr int kMeshRingSteps = 255;
// Points per ring; the first and the last coincide (azimuth 0 and 2*pi).
inline constexpr int kRingPoints = 64;
// Each body is a strip over the ring pairs 0..238 (rings 0..239).
inline constexpr int kBodyRingPairs = 239;
// Each band is a strip over the ring pairs 239..270 (rings 239..271, past the equator).
inline constexpr int kBandFirstRing = 239;
inline constexpr int kBandRingPairs = 32;
inline constexpr int kBodyVertexCount = kBodyRingPairs * kRingPoints * 2;   // 30,592
inline constexpr int kBandVertexCount = kBandRingPairs * kRingPoints * 2;   // 4,096
// Alpha falls by this much per band ring pair.
inline constexpr int kBandAlphaStep = 7;

// A body vertex: position and texture coordinates (20 bytes).
struct BodyVertex {
    float x, y, z;
    float u, v;
};

// A band vertex: position, ARGB colour and texture coordinates (24 bytes).
struct BandVertex {
    float x, y, z;
    uint32_t argb;
    float u, v;
};

static_assert(sizeof(BodyVertex) == 20);
static_assert(sizeof(BandVertex) == 24);

enum class SphereHalf : uint8_t { Left, Right };

// Texture radius per quarter turn of polar angle: 0.445 for a 2:1 picture
// (u scale exactly 0.5), 0.463 for any other shape.
float RadiusFactor(float uScale);

// Position and texture coordinates of ring j, azimuth index n (0..63) of one half.
// mirrored flips the sign of x. Rings past 255 continue beyond the equator.
BodyVertex MeshPoint(SphereHalf half, int ring, int n, float uScale, float vScale, bool mirrored);

// Alpha of band ring pair d (0..31): 255 - 7d.
inline uint8_t BandAlpha(int d) { return uint8_t(255 - kBandAlphaStep * d); }
// Left band colour: white with the pair's alpha. Right band colour: alpha, red,
// green and blue all equal to the pair's alpha (premultiplied white).
uint32_t BandColour(SphereHalf half, int d);

// The four triangle strips of the sphere.
struct SphereMesh {
    std::vector<BodyVertex> leftBody, rightBody;
    std::vector<BandVertex> leftBand, rightBand;
};

// Fills the four strips from the texture scale and the mirror flag. Fails, leaving
// `mesh` as it was, when either scale is negative.
bool BuildSphereMesh(float uScale, float vScale, bool mirrored, SphereMesh& mesh);

} // namespace corvid
