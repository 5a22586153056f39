// Subtitles painted onto a 4:2:0 picture land where the painter puts them on a
// BGRA picture of the whole size, in the colour painted, and leave every other
// byte of the picture as it was.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "jobs/PlanesSubtitles.h"

namespace corvid {
namespace {

// Paints a white 10 x 6 box at each text's layout corner.
struct BoxPainter : ISubtitlePainter {
    int calls = 0;
    bool Paint(uint8_t* bgra, int width, int height, int stride, const SubtitleLines& lines) override {
        ++calls;
        for (const SubtitleText& t : lines.texts)
            for (int y = t.y; y < t.y + 6 && y < height; ++y)
                for (int x = t.x; x < t.x + 10 && x < width; ++x)
                    for (int c = 0; c < 4; ++c) bgra[size_t(y) * size_t(stride) + size_t(x) * 4 + size_t(c)] = 0xFF;
        return true;
    }
};

TEST(PlanesSubtitles, BoxesLandAtTheirPlaceAndNothingElseChanges) {
    const int width = 320, height = 240, cw = width / 2, ch = height / 2;
    std::mt19937 random(3);
    std::vector<uint8_t> y(size_t(width) * height), u(size_t(cw) * ch), v(u.size());
    for (uint8_t& b : y) b = uint8_t(16 + random() % 200);
    for (uint8_t& b : u) b = uint8_t(100 + random() % 56);
    for (uint8_t& b : v) b = uint8_t(100 + random() % 56);
    const std::vector<uint8_t> y0 = y, u0 = u, v0 = v;
    const YuvPlanesOut planes{{y.data(), u.data(), v.data()}, {width, cw, cw}};
    SubtitleLines lines;
    lines.emSize = 21;
    lines.texts = {{"a", 20, 200}, {"b", 150, 222}};   // both box corners on even rows and columns
    BoxPainter painter;
    std::vector<uint8_t> scratch;
    ASSERT_TRUE(PaintSubtitlesOnPlanes(painter, lines, planes, width, height, scratch));
    EXPECT_EQ(painter.calls, 1);
    auto inBox = [&](int px, int py) {
        for (const SubtitleText& t : lines.texts)
            if (px >= t.x && px < t.x + 10 && py >= t.y && py < t.y + 6) return true;
        return false;
    };
    size_t boxPixels = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const size_t at = size_t(j) * width + i;
            if (inBox(i, j)) {
                ++boxPixels;
                EXPECT_EQ(y[at], 255) << i << "," << j;
            } else {
                EXPECT_EQ(y[at], y0[at]) << i << "," << j;
            }
        }
    EXPECT_EQ(boxPixels, 2u * 60u);
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
            const size_t at = size_t(j) * cw + i;
            if (inBox(i * 2, j * 2)) {
                EXPECT_EQ(u[at], 128);   // white has no chroma
                EXPECT_EQ(v[at], 128);
            } else {
                EXPECT_EQ(u[at], u0[at]) << i << "," << j;
                EXPECT_EQ(v[at], v0[at]) << i << "," << j;
            }
        }
}

TEST(PlanesSubtitles, NoLinesPaintNothing) {
    std::vector<uint8_t> y(64 * 32, 7), u(32 * 16, 9), v(32 * 16, 11);
    const YuvPlanesOut planes{{y.data(), u.data(), v.data()}, {64, 32, 32}};
    BoxPainter painter;
    std::vector<uint8_t> scratch;
    EXPECT_FALSE(PaintSubtitlesOnPlanes(painter, SubtitleLines{}, planes, 64, 32, scratch));
    EXPECT_EQ(painter.calls, 0);
    EXPECT_EQ(y, std::vector<uint8_t>(64 * 32, 7));
}

} // namespace
} // namespace corvid
