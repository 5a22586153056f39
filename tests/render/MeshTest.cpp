/*
 * Checks the sphere mesh that BuildSphereMesh fills: the sizes of its four strip arrays, the
 * position and texture formulas of each ring, the pole and seam vertices, and the band alpha. It
 * also checks that failed or repeated builds leave the mesh in a known state. Some tests build the
 * mesh directly. Others go through CSphereRenderer, whose LoadPicture sets the texture scale from
 * the picture shape and whose ToggleMirror changes the mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "playback/SphereMesh.h"
#include "playback/SphereRenderer.h"

namespace corvid {
namespace {

constexpr double kPi = std::numbers::pi;

// Vertex index in a strip of ring pair p (counted from the strip's first ring),
// azimuth n, upper (0) or lower (1) ring of the pair.
size_t StripIndex(int pair, int n, int lower) { return size_t(pair) * 128 + size_t(n) * 2 + lower; }

TEST(SphereMesh, StripSizesAndRadiusFactorByPictureShape) {
    SphereMesh mesh;
    ASSERT_TRUE(BuildSphereMesh(0.5f, 1.0f, false, mesh));
    // A ring pair holds 64 azimuth points of 2 vertices each, 128 in all. The body's 239 pairs
    // give 30592 vertices and the band's 32 pairs give 4096.
    EXPECT_EQ(mesh.leftBody.size(), 30592u);
    EXPECT_EQ(mesh.rightBody.size(), 30592u);
    EXPECT_EQ(mesh.leftBand.size(), 4096u);
    EXPECT_EQ(mesh.rightBand.size(), 4096u);
    // 2560 x 1280 gives u scale 0.5 and k 0.445, 1920 x 1080 gives 0.5625 and 0.463.
    CSphereRenderer twoToOne, wide;
    twoToOne.LoadPicture(2560, 1280);
    wide.LoadPicture(1920, 1080);
    EXPECT_EQ(twoToOne.Camera().uScale, 0.5f);
    EXPECT_EQ(wide.Camera().uScale, 0.5625f);
    // The outermost body ring (239) lies at texture radius 239/255 * k.
    const BodyVertex a = twoToOne.Mesh().leftBody[StripIndex(238, 0, 1)];
    const BodyVertex b = wide.Mesh().leftBody[StripIndex(238, 0, 1)];
    EXPECT_NEAR(a.u, 0.25 + 239.0 / 255 * 0.445 * 0.5, 1e-6);
    EXPECT_NEAR(b.u, 0.25 + 239.0 / 255 * 0.463 * 0.5625, 1e-6);
}

struct MeshCase {
    bool mirrored;
    int pair;
    int n;
};

class SphereMeshPoints : public ::testing::TestWithParam<MeshCase> {};

TEST_P(SphereMeshPoints, VerticesFollowTheRingFormulas) {
    const MeshCase c = GetParam();
    SphereMesh mesh;
    ASSERT_TRUE(BuildSphereMesh(0.5625f, 1.0f, c.mirrored, mesh));
    const double m = c.mirrored ? -1 : 1, k = 0.463;
    for (int lower = 0; lower < 2; ++lower) {
        const int j = c.pair + lower;
        // The ring is j = pair + lower. For example, pair 100 with lower 1 gives j = 101 and theta
        // of about 0.622 rad, and n = 63 comes to a full turn.
        const double theta = j / 255.0 * kPi / 2, r = j / 255.0 * k, phi = c.n * 2 * kPi / 63;
        const BodyVertex& l = mesh.leftBody[StripIndex(c.pair, c.n, lower)];
        EXPECT_NEAR(l.x, -std::sin(phi) * std::sin(theta) * m, 1e-5);
        EXPECT_NEAR(l.y, std::cos(theta), 1e-5);
        EXPECT_NEAR(l.z, std::cos(phi) * std::sin(theta), 1e-5);
        EXPECT_NEAR(l.u, 0.25 + r * std::cos(phi) * 0.5625, 1e-5);
        EXPECT_NEAR(l.v, 0.5 + r * std::sin(phi), 1e-5);
        // The right half sits at the opposite pole with x reversed, and its image circle is
        // centred at u 0.75.
        const BodyVertex& rt = mesh.rightBody[StripIndex(c.pair, c.n, lower)];
        EXPECT_NEAR(rt.x, std::sin(phi) * std::sin(theta) * m, 1e-5);
        EXPECT_NEAR(rt.y, -std::cos(theta), 1e-5);
        EXPECT_NEAR(rt.z, std::cos(phi) * std::sin(theta), 1e-5);
        EXPECT_NEAR(rt.u, 0.75 + r * std::cos(phi) * 0.5625, 1e-5);
        EXPECT_NEAR(rt.v, l.v, 1e-7);
    }
}

// The cases cover pair 0 at the pole, the last pair 238, the closing azimuth 63 and both mirror
// settings.
INSTANTIATE_TEST_SUITE_P(Rings, SphereMeshPoints,
                         ::testing::Values(MeshCase{false, 0, 0}, MeshCase{false, 100, 10},
                                           MeshCase{true, 100, 10}, MeshCase{true, 238, 63},
                                           MeshCase{false, 57, 31}));

TEST(SphereMesh, PolesCarryTheImageCentresAndRingsClose) {
    SphereMesh mesh;
    ASSERT_TRUE(BuildSphereMesh(0.5f, 1.0f, false, mesh));
    // Index 0 lies on ring 0, where theta is 0, so it is the pole and maps to the centre of each
    // image circle.
    const BodyVertex& l = mesh.leftBody[0];
    const BodyVertex& r = mesh.rightBody[0];
    EXPECT_FLOAT_EQ(l.y, 1.0f);
    EXPECT_FLOAT_EQ(l.u, 0.25f);
    EXPECT_FLOAT_EQ(l.v, 0.5f);
    EXPECT_FLOAT_EQ(r.y, -1.0f);
    EXPECT_FLOAT_EQ(r.u, 0.75f);
    // First and last point of a ring coincide.
    const BodyVertex& first = mesh.leftBody[StripIndex(120, 0, 0)];
    const BodyVertex& last = mesh.leftBody[StripIndex(120, 63, 0)];
    EXPECT_NEAR(first.x, last.x, 1e-5);
    EXPECT_NEAR(first.z, last.z, 1e-5);
    EXPECT_NEAR(first.u, last.u, 1e-5);
    EXPECT_NEAR(first.v, last.v, 1e-5);
}

TEST(SphereMesh, BandsCrossTheEquatorWithFallingAlpha) {
    SphereMesh mesh;
    ASSERT_TRUE(BuildSphereMesh(0.5f, 1.0f, false, mesh));
    for (int d : {0, 1, 15, 31}) {
        // For example, d = 31 gives alpha 38. The left band keeps white in its colour bits, while
        // the right band repeats the alpha in every channel.
        const uint32_t a = uint32_t(255 - 7 * d);
        for (int lower = 0; lower < 2; ++lower) {
            EXPECT_EQ(mesh.leftBand[StripIndex(d, 5, lower)].argb, a << 24 | 0xFFFFFFu) << d;
            EXPECT_EQ(mesh.rightBand[StripIndex(d, 5, lower)].argb, a << 24 | a << 16 | a << 8 | a) << d;
        }
    }
    // Ring 239 opens the band, ring 271 (past 90 degrees) closes it.
    EXPECT_NEAR(mesh.leftBand[StripIndex(0, 0, 0)].y, std::cos(239.0 / 255 * kPi / 2), 1e-5);
    EXPECT_NEAR(mesh.leftBand[StripIndex(31, 0, 1)].y, std::cos(271.0 / 255 * kPi / 2), 1e-5);
    // Ring 271 lies past the equator, so the left band ends below y = 0 and the right band, with y
    // negated, ends above it.
    EXPECT_LT(mesh.leftBand[StripIndex(31, 0, 1)].y, 0.0f);
    EXPECT_GT(mesh.rightBand[StripIndex(31, 0, 1)].y, 0.0f);
    // The band continues the body's texture mapping: ring 239 is shared.
    EXPECT_FLOAT_EQ(mesh.leftBand[StripIndex(0, 9, 0)].u, mesh.leftBody[StripIndex(238, 9, 1)].u);
}

TEST(SphereMesh, NegativeScaleIsRefusedAndKeepsTheMesh) {
    SphereMesh mesh;
    ASSERT_TRUE(BuildSphereMesh(0.5f, 1.0f, false, mesh));
    const SphereMesh before = mesh;
    // A negative scale makes the build return false and leaves the existing vertices unchanged
    // byte for byte.
    EXPECT_FALSE(BuildSphereMesh(-0.5f, 1.0f, true, mesh));
    EXPECT_FALSE(BuildSphereMesh(0.5f, -1.0f, true, mesh));
    EXPECT_EQ(std::memcmp(before.leftBody.data(), mesh.leftBody.data(), before.leftBody.size() * sizeof(BodyVertex)), 0);

    CSphereRenderer renderer;
    renderer.LoadPicture(2560, 1280);
    renderer.SetTextureScale(-1.0f, 1.0f);
    EXPECT_FALSE(renderer.BuildMesh());
    // The vertex still matches the 0.5-scale build, so the renderer's failed rebuild kept its
    // previous mesh.
    EXPECT_EQ(renderer.Mesh().leftBody[StripIndex(10, 3, 0)].u, before.leftBody[StripIndex(10, 3, 0)].u);
}

template <class V> bool SameBytes(const std::vector<V>& a, const std::vector<V>& b) {
    // The bytes are compared raw, so every float must match bit for bit rather than within a
    // tolerance.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V)) == 0;
}

TEST(SphereMesh, MirroringTwiceRestoresTheMeshExactly) {
    CSphereRenderer renderer;
    renderer.LoadPicture(1920, 1080);
    const SphereMesh original = renderer.Mesh();
    renderer.ToggleMirror();
    EXPECT_TRUE(renderer.Camera().mirrored);
    EXPECT_FALSE(SameBytes(original.leftBody, renderer.Mesh().leftBody));
    EXPECT_FALSE(SameBytes(original.rightBand, renderer.Mesh().rightBand));
    renderer.ToggleMirror();
    EXPECT_FALSE(renderer.Camera().mirrored);
    // Toggling the mirror twice must restore every array exactly, so mirroring cannot drift
    // through rounding.
    EXPECT_TRUE(SameBytes(original.leftBody, renderer.Mesh().leftBody));
    EXPECT_TRUE(SameBytes(original.rightBody, renderer.Mesh().rightBody));
    EXPECT_TRUE(SameBytes(original.leftBand, renderer.Mesh().leftBand));
    EXPECT_TRUE(SameBytes(original.rightBand, renderer.Mesh().rightBand));
}

} // namespace
} // namespace corvid
