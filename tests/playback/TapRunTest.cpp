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
            // Eight copies, so that the wide path takes them as one run of eight.
            const std::vector<Tap> taps(8, c.tap);
            std::vector<uint8_t> out(8, 0);
            SampleTapRun(taps.data(), taps.size(), kPlane.data(), 4, 61, out.data(), wide);
            for (const uint8_t v : out) EXPECT_EQ(int(v), c.expected) << c.name << (wide ? " (wide)" : "");
        }
    }
}

TEST(TapRun, WideAndNarrowPathsGiveTheSameBytes) {
    if (!TapRunsAreVectored()) GTEST_SKIP() << "this CPU has no AVX2: both runs would take the one-tap path";
    // A plane with room after it for the wide reads of taps at its last texels.
    const int width = 97, height = 41, stride = 112;
    std::mt19937 random(7);
    std::vector<uint8_t> plane(size_t(stride) * height + 4);
    for (uint8_t& b : plane) b = uint8_t(random());
    std::vector<Tap> taps(1003);   // not a multiple of eight: the tail goes one by one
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
    std::vector<uint8_t> narrow(taps.size()), wide(taps.size());
    SampleTapRun(taps.data(), taps.size(), plane.data(), stride, 0x3D, narrow.data(), false);
    SampleTapRun(taps.data(), taps.size(), plane.data(), stride, 0x3D, wide.data(), true);
    EXPECT_EQ(wide, narrow);
    // Two planes sharing the taps, as the chroma planes are sampled: each as alone.
    std::vector<uint8_t> other(plane.size());
    for (uint8_t& b : other) b = uint8_t(random());
    std::vector<uint8_t> otherAlone(taps.size()), pairA(taps.size()), pairB(taps.size());
    SampleTapRun(taps.data(), taps.size(), other.data(), stride, 0x3D, otherAlone.data(), false);
    SampleTapRunPair(taps.data(), taps.size(), plane.data(), other.data(), stride, 0x3D, pairA.data(), pairB.data(),
                     true);
    EXPECT_EQ(pairA, narrow);
    EXPECT_EQ(pairB, otherAlone);
    // Against a blend in floating point: within rounding.
    for (size_t i = 0; i < taps.size(); ++i) {
        const Tap& t = taps[i];
        if (t.x0 == CSphereRemap::kUncoveredTap) {
            EXPECT_EQ(narrow[i], 0x3D);
            continue;
        }
        const uint8_t* p = plane.data() + size_t(t.y0) * stride + t.x0;
        const double wx = double(t.wx) / kOne, wy = double(t.wy) / kOne;
        const double top = p[0] * (1 - wx) + p[1] * wx, bottom = p[stride] * (1 - wx) + p[stride + 1] * wx;
        EXPECT_LE(std::abs(double(narrow[i]) - (top * (1 - wy) + bottom * wy)), 0.5 + 1e-9) << i;
    }
}

} // namespace
} // namespace corvid
