// The playback controller on a real viewer session: jumps, steps and fast play show
// the pictures of the frames they name (read back through each picture's frame mark).
#include <gtest/gtest.h>

#include "PlaybackFakes.h"
#include "PlaybackFixture.h"
#include "playback/PlaybackController.h"
#include "playback/ViewerSession.h"

namespace corvid::test {
namespace {

// The session bound to its open recording's kind, as the player thread binds it.
class SessionFrames : public IPlaybackFrames {
public:
    explicit SessionFrames(CViewerSession& session) : s_(session) {}
    bool ShowFrame(uint32_t f) override { return s_.ShowFrame(f, s_.currentKind); }
    bool SeekFrame(uint32_t f) override { return s_.SeekFrame(f, s_.currentKind); }
    bool DecodeOnly(uint32_t f) override { return s_.DecodeOnly(f); }
    bool DecodeRandom(uint32_t f) override { return s_.DecodeRandom(f); }
    int64_t UpdateFrameInfoForSkip(uint32_t f) override {
        uint32_t shown = 0;
        return s_.UpdateFrameInfoForSkip(f, s_.currentKind, shown);
    }
    void SetNight(bool on) override { s_.video.SetNight(on); }

private:
    CViewerSession& s_;
};

class PlaybackSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenFirstRecording(session, "playback", kPlaybackCard, kKindEvent);
        sound.ready = false;
    }
    void TearDown() override { session.video.WaitForBackground(); }
    long Mark() const { return MarkOf(session.bitmap.pixels, session.bitmap.width, session.bitmap.height); }

    CViewerSession session;
    SessionFrames frames{session};
    FakeSound sound;
    FakeTimer timer;
    CPlaybackController player{frames, sound, timer};
};

TEST_F(PlaybackSessionTest, JumpsAndStepsShowTheirFrames) {
    PlaybackRecording r;
    r.kind = kKindEvent;
    r.frameCount = session.params.frameCount;
    r.framesPerSecond = session.params.framesPerSecond;
    r.secondsPerStep = session.params.secondsPerStep;
    r.model = 30;
    ASSERT_EQ(r.frameCount, 20u);   // two segments of 10 frames
    ASSERT_TRUE(player.Load(r));
    EXPECT_EQ(Mark(), 0);

    // The trigger point starts the second segment (a key picture there).
    ASSERT_EQ(session.triggerFrames.size(), 1u);
    player.JumpTo(session.triggerFrames[0]);
    EXPECT_EQ(player.CurrentFrame(), 10u);
    EXPECT_EQ(Mark(), 10);

    // Key pictures every 5 frames: 13 is reached by decoding from 10.
    ASSERT_EQ(frames.UpdateFrameInfoForSkip(13), 0);
    player.JumpTo(13);
    EXPECT_EQ(Mark(), 13);
    player.StepForward();
    EXPECT_EQ(player.CurrentFrame(), 14u);
    EXPECT_EQ(Mark(), 14);
    player.StepBack();
    player.StepBack();
    EXPECT_EQ(player.CurrentFrame(), 12u);
    EXPECT_EQ(Mark(), 12);
    player.StepForward();
    EXPECT_EQ(Mark(), 13);

    // Fast play at x4 passes 14 without its picture and shows the key picture 15.
    player.FastForward();
    player.FastForward();
    player.OnTick();
    EXPECT_EQ(player.CurrentFrame(), 14u);
    EXPECT_EQ(Mark(), 13);
    player.OnTick();
    EXPECT_EQ(Mark(), 15);
    player.OnTick();
    player.OnTick();
    EXPECT_EQ(player.CurrentFrame(), 17u);
    EXPECT_EQ(Mark(), 15);
    // Stop shows the frame reached; play goes on from there.
    player.Stop();
    EXPECT_EQ(Mark(), 17);
    player.Play();
    player.OnTick();
    EXPECT_EQ(Mark(), 18);
    player.OnTick();
    player.OnTick();   // the end of the recording
    EXPECT_EQ(player.CurrentFrame(), 19u);
    EXPECT_EQ(Mark(), 19);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(player.PicturesFetched(), 11u);
}

} // namespace
} // namespace corvid::test
