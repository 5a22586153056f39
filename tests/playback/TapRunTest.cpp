// The view sampling's inner loop: the wide paths (sixteen or eight taps at once
// where the CPU has AVX-512 or AVX2, one or two planes) give the bytes of the
// one-tap-at-a-time path, and all give the bilinear blend of the texels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "playback/SphereRemapRows.h"

namespace corvid {
namespace {

using Tap = CSphereRemap::Tap;
constexpr int kOne = CSphereRemap::kWeightOne;

struct TapCase {
    const char* name;
    Tap tap;
    int expected;   // the blend worked out by hand
};

// A 4 x 3 plane: rows 10 20 30 40 / 50 60 70 80 / 90 100 110 120.
const std::vector<uint8_t> kPlane = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};

TEST(TapRun, BlendsTheFourTexelsByTheirWeights) {
    const TapCase cases[] = {
        {"top-left texel", {0, 0, 0, 0}, 10},
        {"right neighbour", {0, 0, kOne, 0}, 20},
        {"lower neighbour", {1, 1, 0, kOne}, 100},
        {"half way across", {1, 0, kOne / 2, 0}, 25},
        {"middle of four", {2, 1, kOne / 2, kOne / 2}, 95},   // (70 + 80 + 110 + 120) / 4
        {"a quarter down", {0, 0, 0, kOne / 4}, 20},           // 10 + (50 - 10) / 4
        {"uncovered", {CSphereRemap::kUncoveredTap, 0, 0, 0}, 61},
    };
    for (const bool wide : {false, true}) {
        for (const TapCase& c : cases) {
            // Sixteen copies, so that a wide path takes them as whole runs.
            const std::vector<Tap> taps(16, c.tap);
            std::vector<uint8_t> out(16, 0);
            SampleTapRun(taps.data(), taps.size(), kPlane.data(), 4, 61, out.data(), wide);
            for (const uint8_t v : out) EXPECT_EQ(int(v), c.expected) << c.name << (wide ? " (wide)" : "");
        }
    }
}

// Every path this CPU has, for one plane and for two sharing the taps, gives the
// bytes of the one-by-one path, and those are the blend in floating point within
// rounding.
TEST(TapRun, EveryPathGivesTheSameBytes) {
    // Planes with room after them for the wide reads of taps at their last texels.
    const int width = 97, height = 41, stride = 112;
    std::mt19937 random(7);
    std::vector<uint8_t> planes[2];
    for (std::vector<uint8_t>& plane : planes) {
        plane.resize(size_t(stride) * height + 4);
        for (uint8_t& b : plane) b = uint8_t(random());
    }
    std::vector<Tap> taps(1003);   // not a multiple of 8 or 16: the tail goes one by one
    for (size_t i = 0; i < taps.size(); ++i) {
        Tap& t = taps[i];
        if (i % 17 == 5) {
            t.x0 = CSphereRemap::kUncoveredTap;
            continue;
        }
        t.x0 = uint16_t(random() % (width - 1));
        t.y0 = uint16_t(random() % (height - 1));
        t.wx = uint16_t(i % 11 == 0 ? kOne : random() % (kOne + 1));
        t.wy = uint16_t(i % 13 == 0 ? kOne : random() % (kOne + 1));
    }
    const uint8_t* const sources[2] = {planes[0].data(), planes[1].data()};
    auto run = [&](TapPath path, int count) {
        std::vector<std::vector<uint8_t>> out(2, std::vector<uint8_t>(taps.size()));
        uint8_t* const outs[2] = {out[0].data(), out[1].data()};
        SampleTapRunOn(path, taps.data(), taps.size(), sources, count, stride, 0x3D, outs);
        if (count == 1) out.pop_back();
        return out;
    };
    const auto expected = run(TapPath::OneByOne, 2);
    int paths = 0;
    for (const TapPath path : {TapPath::Avx2, TapPath::Avx512}) {
        if (!TapPathAvailable(path)) continue;
        ++paths;
        EXPECT_EQ(run(path, 2), expected) << int(path);
        EXPECT_EQ(run(path, 1)[0], expected[0]) << int(path);
    }
    for (int p = 0; p < 2; ++p)
        for (size_t i = 0; i < taps.size(); ++i) {
            const Tap& t = taps[i];
            if (t.x0 == CSphereRemap::kUncoveredTap) {
                EXPECT_EQ(expected[size_t(p)][i], 0x3D);
                continue;
            }
            const uint8_t* q = sources[p] + size_t(t.y0) * stride + t.x0;
            const double wx = double(t.wx) / kOne, wy = double(t.wy) / kOne;
            const double top = q[0] * (1 - wx) + q[1] * wx, bottom = q[stride] * (1 - wx) + q[stride + 1] * wx;
            EXPECT_LE(std::abs(double(expected[size_t(p)][i]) - (top * (1 - wy) + bottom * wy)), 0.5 + 1e-9) << i;
        }
    if (paths == 0) GTEST_SKIP() << "this CPU has neither AVX2 nor AVX-512: only the one-by-one path was checked";
}

} // namespace
} // namespace corvid
