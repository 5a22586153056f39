// The video stream on card images from the card builder: the frame table, pictures
// decoded sequentially and from their key frame (read back through their frame-number
// marks), frames without picture, sound, the night view and JPEG stills.
#include <gtest/gtest.h>

#include <cmath>

#include "PlaybackFixture.h"
#include "playback/VideoStream.h"

namespace corvid::test {
namespace {

class VideoStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = CachedCard("playback", kPlaybackCard);
        ASSERT_FALSE(image_.empty());
        ASSERT_TRUE(AnalyseCard(image_, source_));
        ASSERT_EQ(source_.continuous.size(), 1u);
    }
    void OpenContinuous(CVideoStream& s) {
        ASSERT_TRUE(s.Open(source_.continuous[0]));
        ASSERT_EQ(s.BuildFrameTable(nullptr), 1);
    }
    long Mark(const CVideoStream& s) { return MarkOf(s.Output(), s.DecodedWidth(), s.DecodedHeight()); }

    std::filesystem::path image_;
    CRecordSource source_;
};

TEST_F(VideoStreamTest, OpensWithTableSizeAndSound) {
    CVideoStream s;
    OpenContinuous(s);
    EXPECT_EQ(s.FrameCount(), 60u);
    EXPECT_EQ(s.Width(), 1280u);
    EXPECT_EQ(s.Height(), 640u);
    EXPECT_EQ(s.HasSound(), 1);
    EXPECT_EQ(s.FramesPerSecond(), 5);
    ASSERT_EQ(s.Segments().size(), 3u);
    EXPECT_EQ(s.Entry(45).segment, 2);
    EXPECT_FALSE(s.Entry(45).Indexed());
    EXPECT_TRUE(s.FirstGpsFound());
    EXPECT_NEAR(s.FirstLatitude(), 35.68, 0.01);
}

TEST_F(VideoStreamTest, SequentialDecodeShowsEveryFramesMark) {
    CVideoStream s;
    OpenContinuous(s);
    for (uint32_t f = 0; f < s.FrameCount(); ++f) {
        ASSERT_TRUE(s.FetchSequential(f)) << f;
        ASSERT_GT(s.OutputBytes(), 0u) << f;
        EXPECT_EQ(Mark(s), long(f));
    }
    s.WaitForBackground();
}

TEST_F(VideoStreamTest, RandomSeekOntoPFrameDecodesFromItsKeyFrame) {
    CVideoStream s;
    OpenContinuous(s);
    const uint32_t frames[] = {37, 13, 59, 40, 9};
    for (uint32_t f : frames) {
        const uint64_t before = s.PacketsDecoded();
        ASSERT_TRUE(s.FetchRandom(f)) << f;
        EXPECT_EQ(Mark(s), long(f));
        // Key pictures every 10 frames: a seek decodes the run from its key frame.
        EXPECT_EQ(s.PacketsDecoded() - before, f % 10 + 1) << f;
        EXPECT_EQ(s.Entry(f).keyDistance, f % 10);
    }
    s.WaitForBackground();
}

TEST_F(VideoStreamTest, FrameValuesComeFromTheFrameRecord) {
    CVideoStream s;
    OpenContinuous(s);
    ASSERT_TRUE(s.LocateOnly(0));
    EXPECT_EQ(s.Last().gpsStatus & 1, 1);
    EXPECT_NEAR(s.Last().speed, 30, 0.5);
    EXPECT_EQ(s.Last().accX, 120);
    EXPECT_EQ(s.Last().accY, -50);
    EXPECT_EQ(s.Entry(0).time, s.Last().time);
    EXPECT_NE(s.Last().time, kNullTime);
    ASSERT_TRUE(s.LocateOnly(5));
    EXPECT_EQ(s.Last().time - s.Entry(0).time, 1);  // 5 frames per second
    EXPECT_EQ(s.OutputBytes(), 0u);                  // located, not decoded
}

TEST_F(VideoStreamTest, NightViewRaisesDarkLuma) {
    CVideoStream s;
    OpenContinuous(s);
    ASSERT_TRUE(s.FetchRandom(3));
    const std::vector<uint8_t> day = LumaOf(s.Output(), s.DecodedWidth(), s.DecodedHeight());
    s.SetNight(true);
    ASSERT_EQ(s.DecodeRandom(3), kPictureReady);
    const std::vector<uint8_t> night = LumaOf(s.Output(), s.DecodedWidth(), s.DecodedHeight());
    ASSERT_EQ(day.size(), night.size());
    // Width 1280: gamma 0.50 over the yuv420p luma range 16..235. Compared on mid
    // greys, where the picture's colours do not clip in BGR.
    int checked = 0, close = 0;
    for (size_t i = 0; i < day.size(); i += 97) {
        if (day[i] < 50 || day[i] > 200) continue;
        const double expect = 219.0 * std::pow((day[i] - 16) / 219.0, 0.5) + 16;
        if (std::abs(night[i] - expect) <= 8.0) ++close;
        ++checked;
    }
    ASSERT_GT(checked, 100);
    EXPECT_GE(close * 100, checked * 95) << close << " of " << checked;
    s.WaitForBackground();
}

} // namespace
} // namespace corvid::test
