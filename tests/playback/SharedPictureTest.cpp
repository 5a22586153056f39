// Playback hands the decoder's planes on instead of BGR24 pictures: the picture they
// make must be the session's BGR24 picture, by day and in the night view, and the
// view sampled straight from the planes must be the view sampled from that BGR24
// picture, within rounding.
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
    ASSERT_TRUE(remap.Build(HandMadeMap(w, h), 1280, 640));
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
        int worst = 0;
        double sum = 0;
        for (size_t i = 0; i < fromBgr.size(); ++i) {
            const int d = std::abs(int(fromBgr[i]) - int(fromPlanes[i]));
            worst = std::max(worst, d);
            sum += d;
        }
        // libswscale's texels lie up to 2 steps from exact BT.601 (its tables round
        // on their own terms); blending them rounds once more: 3 steps at most.
        EXPECT_LE(worst, 3) << "night " << night << " frame " << f;
        EXPECT_LT(sum / double(fromBgr.size()), 0.5) << "night " << night << " frame " << f;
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
