// Playback hands the decoder's planes on instead of BGR24 pictures: the picture they
// make must be the session's BGR24 picture, by day and in the night view, and the
// view sampled straight from the planes must be the view sampled from that BGR24
// picture, within rounding where the texels under a view pixel are colours of
// 8-bit RGB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "PlaybackFixture.h"
#include "playback/SphereRemap.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"

namespace corvid::test {
namespace {

// A view map drawn by hand: a zoomed, slanted look at the picture with an
// uncovered strip on the left and a seam band over a run of rows whose alpha
// ramps up, as the captured maps have them.
SphereViewMap HandMadeMap(int w, int h) {
    SphereViewMap map;
    map.width = w;
    map.height = h;
    map.base.assign(size_t(w) * h * 2, kViewMapUncovered * 2);
    map.over.assign(size_t(w) * h * 3, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (x >= w / 10) {
                map.base[i * 2] = 0.1f + 0.35f * float(x) / float(w) + 0.05f * float(y) / float(h);
                map.base[i * 2 + 1] = 0.15f + 0.7f * float(y) / float(h) + 0.02f * std::sin(float(x) * 0.05f);
            }
            if (y >= h / 2 && y < h / 2 + 12 && x >= w / 10) {
                map.over[i * 3] = 0.6f + 0.3f * float(x) / float(w);
                map.over[i * 3 + 1] = 0.2f + 0.5f * float(y) / float(h);
                map.over[i * 3 + 2] = float(y - h / 2 + 1) / 13.0f;
            }
        }
    return map;
}

// Whether the 2 × 2 texels (each with its block's chroma) under the map's base
// coordinate at view pixel i, and their neighbours, are all colours of 8-bit RGB
// (full-range BT.601, a step of margin for rounding). The seam band's rows count as
// not (their colours are blended on top).
std::vector<bool> InGamutPixels(const SphereViewMap& map, const YuvPlanes& p) {
    auto inGamut = [&](int x, int y) {
        x = std::clamp(x, 0, p.width - 1), y = std::clamp(y, 0, p.height - 1);
        const double luma = p.data[0][size_t(y) * p.stride[0] + x];
        const double cb = p.data[1][size_t(y / 2) * p.stride[1] + x / 2] - 128.0;
        const double cr = p.data[2][size_t(y / 2) * p.stride[2] + x / 2] - 128.0;
        for (const double c : {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb})
            if (c < 1.0 || c > 254.0) return false;
        return true;
    };
    std::vector<bool> out(size_t(map.width) * map.height, false);
    for (size_t i = 0; i < out.size(); ++i) {
        const float u = map.base[i * 2], v = map.base[i * 2 + 1];
        if (!(u > kViewMapUncovered) || map.over[i * 3 + 2] > 0.0f) continue;
        const int x0 = int(std::floor(u * float(p.width) - 0.5f)), y0 = int(std::floor(v * float(p.height) - 0.5f));
        bool all = true;
        for (int dy = -1; dy <= 2 && all; ++dy)
            for (int dx = -1; dx <= 2 && all; ++dx) all = inGamut(x0 + dx, y0 + dy);
        out[i] = all;
    }
    return out;
}

class SharedPictureTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        OpenFirstRecording(session, "playback", kPlaybackCard);
    }
    void TearDown() override { session.video.WaitForBackground(); }
    CViewerSession session;
};

TEST_P(SharedPictureTest, PlanesMakeTheBitmapsPictureAndItsView) {
    const bool night = GetParam();
    const int w = 400, h = 200;
    CSphereRemap remap;
    const SphereViewMap map = HandMadeMap(w, h);
    ASSERT_TRUE(remap.Build(map, 1280, 640));
    for (const uint32_t f : {0u, 7u, 13u}) {
        // Today's path: BGR24 in the session's bitmap.
        session.SetSharedPictures(false);
        session.video.SetNight(night);
        session.video.KeptPictures().Clear();
        ASSERT_TRUE(session.SeekFrame(f, kKindContinuous));
        ASSERT_GT(session.bitmap.bytes, 0u);
        const FrameBitmap bitmap = session.bitmap;
        EXPECT_EQ(MarkOf(bitmap.pixels, bitmap.width, bitmap.height), long(f));
        // The night view changes the picture (so that the comparison below can fail).
        session.video.SetNight(!night);
        session.video.KeptPictures().Clear();
        ASSERT_TRUE(session.SeekFrame(f, kKindContinuous));
        EXPECT_NE(session.bitmap.pixels, bitmap.pixels) << "night " << night << " frame " << f;

        // The playback path: the decoder's planes, shared, the bitmap left alone.
        session.SetSharedPictures(true);
        session.video.SetNight(night);
        const size_t bitmapBefore = session.bitmap.bytes;
        ASSERT_TRUE(session.SeekFrame(f, kKindContinuous));
        ASSERT_TRUE(session.sharedPicture);
        ASSERT_TRUE(session.sharedPicture->HasPlanes());
        EXPECT_EQ(session.bitmap.bytes, bitmapBefore);
        std::vector<uint8_t> bgr;
        ASSERT_TRUE(session.sharedPicture->ToBgr(bgr));
        EXPECT_EQ(bgr, bitmap.pixels) << "night " << night << " frame " << f;

        // The view: straight from the planes against the BGR24 remap of the bitmap.
        std::vector<uint8_t> fromBgr(size_t(w) * h * 4), fromPlanes(size_t(w) * h * 4, 0);
        ASSERT_TRUE(remap.RemapBgr(BgrPicture{bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 3},
                                   fromBgr.data()));
        ASSERT_TRUE(remap.RemapYuvToBgra(session.sharedPicture->Planes(), fromPlanes.data()));
        // Where the texels are colours of RGB, the two agree within rounding; where
        // one lies beyond, the planes' view clips the blend instead of each texel,
        // which moves a channel by a part of what the texel lay beyond.
        const std::vector<bool> inGamut = InGamutPixels(map, session.sharedPicture->Planes());
        int worst = 0, worstBeyond = 0;
        double sum = 0;
        size_t count = 0, beyond = 0;
        for (size_t i = 0; i < fromBgr.size(); ++i) {
            const int d = std::abs(int(fromBgr[i]) - int(fromPlanes[i]));
            if (inGamut[i / 4]) {
                worst = std::max(worst, d);
                sum += d;
                ++count;
            } else {
                worstBeyond = std::max(worstBeyond, d);
                beyond += d > 3;
            }
        }
        // A good part of the test card's view is in gamut: the comparison covers it.
        ASSERT_GT(count, fromBgr.size() / 4) << "night " << night << " frame " << f;
        // libswscale's texels lie up to 2 steps from exact BT.601 (its tables round
        // on their own terms); blending them rounds once more: 3 steps at most.
        EXPECT_LE(worst, 3) << "night " << night << " frame " << f;
        EXPECT_LT(sum / double(count), 0.5) << "night " << night << " frame " << f;
        // The saturated sky of the test card lies beyond RGB: few pixels move there.
        EXPECT_LT(double(beyond), 0.05 * double(fromBgr.size())) << "night " << night << " frame " << f;
        EXPECT_LE(worstBeyond, 64) << "night " << night << " frame " << f;
        // The uncovered strip is the background, alpha opaque.
        EXPECT_EQ(fromPlanes[0], 0x3D);
        EXPECT_EQ(fromPlanes[3], 0xFF);
    }
    // A picture of another size is refused.
    YuvPlanes other = session.sharedPicture->Planes();
    other.width /= 2;
    std::vector<uint8_t> out(size_t(w) * h * 4);
    EXPECT_FALSE(remap.RemapYuvToBgra(other, out.data()));
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, SharedPictureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Night") : std::string("Day"); });

} // namespace
} // namespace corvid::test
