// Stepping back within a key interval takes the pictures kept from decoding the run
// there: the picture must be the one a fresh random access decodes (pixel for
// pixel), and a step forward afterwards must bring the decoder back in step.
#include <gtest/gtest.h>

#include "PlaybackFixture.h"
#include "playback/VideoStream.h"

namespace corvid::test {
namespace {

class KeptPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto image = CachedCard("playback", kPlaybackCard);
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(AnalyseCard(image, source_));
        ASSERT_EQ(source_.continuous.size(), 1u);
        Open(stepped_);
        Open(fresh_);
        // The reference keeps nothing: every fetch decodes from the key picture.
        fresh_.KeptPictures().SetLimit(0);
    }
    void Open(CVideoStream& s) {
        ASSERT_TRUE(s.Open(source_.continuous[0]));
        ASSERT_EQ(s.BuildFrameTable(nullptr), 1);
    }
    void TearDown() override {
        stepped_.WaitForBackground();
        fresh_.WaitForBackground();
    }
    // The stepped stream's picture against a fresh random access to the same frame.
    void ExpectFreshPicture(uint32_t f) {
        ASSERT_GT(stepped_.OutputBytes(), 0u) << f;
        EXPECT_EQ(MarkOf(stepped_.Output(), stepped_.DecodedWidth(), stepped_.DecodedHeight()), long(f));
        const uint64_t before = fresh_.PacketsDecoded();
        ASSERT_TRUE(fresh_.FetchRandom(f)) << f;
        ASSERT_EQ(fresh_.PacketsDecoded() - before, f % 10 + 1) << "the reference decodes the run " << f;
        ASSERT_EQ(fresh_.OutputBytes(), stepped_.OutputBytes()) << f;
        EXPECT_TRUE(std::equal(fresh_.Output().begin(), fresh_.Output().begin() + long(fresh_.OutputBytes()),
                               stepped_.Output().begin()))
            << "frame " << f << ": the kept picture differs from a fresh random access";
    }

    CRecordSource source_;
    CVideoStream stepped_, fresh_;
};

// Key pictures every 10 frames. Play forward to 15, then step back to 0: every
// picture on the way was kept, so the steps decode nothing.
TEST_F(KeptPicturesTest, StepsBackAreTheFreshRandomAccessPictures) {
    for (uint32_t f = 0; f <= 15; ++f) ASSERT_TRUE(stepped_.FetchSequential(f)) << f;
    const uint64_t before = stepped_.PacketsDecoded();
    for (uint32_t f = 15; f-- > 0;) {
        ASSERT_TRUE(stepped_.FetchRandom(f)) << f;
        ExpectFreshPicture(f);
    }
    EXPECT_EQ(stepped_.PacketsDecoded(), before) << "a step back decoded again what was kept";
    // Forward again from 0: the decoder was left at 15, the pictures come as kept
    // ones and then by decoding from where the decoder is.
    for (uint32_t f = 1; f <= 17; ++f) {
        ASSERT_TRUE(stepped_.FetchSequential(f)) << f;
        ExpectFreshPicture(f);
    }
}

// With room for three pictures only: the oldest leave first, a frame no longer kept
// is decoded from its key picture again, and a kept picture ahead of the decoder is
// followed by decoding forward from where the decoder stands.
TEST_F(KeptPicturesTest, BoundedByMemoryOldestFirst) {
    ASSERT_TRUE(stepped_.FetchSequential(0));
    const size_t onePicture = stepped_.KeptPictures().Bytes();
    ASSERT_GT(onePicture, 1280u * 640u);
    stepped_.KeptPictures().SetLimit(3 * onePicture);
    for (uint32_t f = 1; f <= 15; ++f) ASSERT_TRUE(stepped_.FetchSequential(f)) << f;
    EXPECT_EQ(stepped_.KeptPictures().Count(), 3u);
    for (uint32_t f : {13u, 14u, 15u}) EXPECT_NE(stepped_.KeptPictures().Find(f), nullptr) << f;
    EXPECT_EQ(stepped_.KeptPictures().Find(12), nullptr);

    struct Step {
        uint32_t frame;
        bool random;
        uint64_t packets;   // access units the step decodes
    } const steps[] = {
        {14, true, 0},    // kept
        {11, true, 2},    // gone: 10 and 11 from the key picture; 15, 10, 11 kept now
        {15, true, 0},    // kept, while the decoder stands at 11
        {16, false, 5},   // 12 .. 15 decoded forward from 11, then 16
        {17, false, 1},   // in step again
    };
    for (const Step& s : steps) {
        const uint64_t before = stepped_.PacketsDecoded();
        ASSERT_TRUE(s.random ? stepped_.FetchRandom(s.frame) : stepped_.FetchSequential(s.frame)) << s.frame;
        EXPECT_EQ(stepped_.PacketsDecoded() - before, s.packets) << s.frame;
        ExpectFreshPicture(s.frame);
    }
}

// The night view applies to kept pictures as to decoded ones.
TEST_F(KeptPicturesTest, KeptPicturesTakeTheNightView) {
    for (uint32_t f = 0; f <= 5; ++f) ASSERT_TRUE(stepped_.FetchSequential(f)) << f;
    stepped_.SetNight(true);
    fresh_.SetNight(true);
    const uint64_t before = stepped_.PacketsDecoded();
    ASSERT_TRUE(stepped_.FetchRandom(4));
    EXPECT_EQ(stepped_.PacketsDecoded(), before);
    ExpectFreshPicture(4);
}

// Closing the recording drops what was kept.
TEST_F(KeptPicturesTest, ClosingDropsThem) {
    for (uint32_t f = 0; f <= 3; ++f) ASSERT_TRUE(stepped_.FetchSequential(f)) << f;
    EXPECT_EQ(stepped_.KeptPictures().Count(), 4u);
    stepped_.Close();
    EXPECT_EQ(stepped_.KeptPictures().Count(), 0u);
    EXPECT_EQ(stepped_.KeptPictures().Bytes(), 0u);
}

} // namespace
} // namespace corvid::test
