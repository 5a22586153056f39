// The sound ring: its geometry, the notifications the device posts, the silent
// pre-roll, playing frames in order, pause/seek/resume, missing sound, volume, a
// writer that falls behind, and the end of the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "SoundTestRig.h"

namespace corvid::test {
namespace {

// One sound format for Prepare with the ring geometry expected from it: rate is frames a second,
// and rateCode × 100 is samples a second.
struct Geometry {
    uint8_t rate;
    uint16_t rateCode;
    uint8_t channels, bits;
    uint32_t bufferSize;
    uint16_t notifications;
    uint32_t interval, lead;
};

// Lets gtest print a failing parameter by its format.
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << "r=" << int(g.rate) << " code=" << g.rateCode << " ch=" << int(g.channels) << " bits=" << int(g.bits);
}

class SoundGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(SoundGeometry, RingIntervalsAndLeadFollowTheFormat) {
    const Geometry g = GetParam();
    SoundRig rig;
    // The last argument is the recording's frame count, as
    // LoadingStopsAtFrameCountPlusNotifications shows with 3 frames and loads 0, 1 and 2.
    ASSERT_TRUE(rig.out.Prepare(g.rate, g.rateCode, g.channels, g.bits, 100));
    EXPECT_TRUE(rig.out.Ready());
    // For example 441, stereo and 16 bits: 44100 × 4 = 176400 bytes a second, a 352800-byte ring
    // and 5880 bytes per interval over 60 notifications.
    EXPECT_EQ(rig.out.BufferSize(), g.bufferSize);
    EXPECT_EQ(rig.out.Notifications(), g.notifications);
    EXPECT_EQ(rig.out.Interval(), g.interval);
    // The lead is 2 intervals in the 30 fps cases and 1 in the others.
    EXPECT_EQ(rig.out.Lead(), g.lead);
    EXPECT_EQ(rig.sink.format.samplesPerSecond, g.rateCode * 100u);
    EXPECT_EQ(rig.sink.format.channels, g.channels);
    EXPECT_EQ(rig.sink.format.bitsPerSample, g.bits);
    // Writing starts one sample before the ring's end; the device loops silence.
    const uint32_t sample = g.channels * g.bits / 8u;
    EXPECT_EQ(rig.out.WritePosition(), g.bufferSize - sample);
    EXPECT_EQ(rig.out.ResumePosition(), g.bufferSize - sample);
    EXPECT_TRUE(rig.sink.playing);
    EXPECT_FALSE(rig.out.Playing());
    EXPECT_FALSE(rig.out.Started());
    const uint8_t silence = g.bits == 8 ? 0x80 : 0x00;
    // Before Start the sink already plays, but only silence: 0x80 for 8-bit, 0 for 16-bit.
    EXPECT_EQ(rig.sink.Take(4000), std::vector<uint8_t>(4000, silence));
}

// 16 kHz mono 8-bit at 30 fps: 16000 bytes a second, a 2-second ring of 32000 bytes,
// 60 notifications every 533 bytes. An interval recording (r = 1): 4 seconds, 4
// notifications. 16-bit intervals hold whole samples (32000 / 60 = 533.3 -> 532).
INSTANTIATE_TEST_SUITE_P(Formats, SoundGeometry,
                         ::testing::Values(Geometry{30, 160, 1, 8, 32000, 60, 533, 2},
                                           Geometry{1, 160, 1, 8, 64000, 4, 16000, 1},
                                           Geometry{15, 80, 1, 8, 32000, 60, 533, 1},
                                           Geometry{30, 80, 1, 16, 32000, 60, 532, 2},
                                           Geometry{30, 441, 2, 16, 352800, 60, 5880, 2}));

TEST(SoundOutput, PrepareRefusesWhatItCannotPlay) {
    struct Case {
        uint8_t rate;
        uint16_t code;
        uint8_t channels, bits;
        bool refuse;
    };
    // Each failing case has one bad value (zero rate, zero rate code, zero channels or 12 bits),
    // or else a sink that refuses to open.
    for (const Case c : {Case{0, 160, 1, 8, false}, Case{30, 0, 1, 8, false}, Case{30, 160, 0, 8, false},
                         Case{30, 160, 1, 12, false}, Case{30, 160, 1, 8, true}}) {
        SoundRig rig;
        rig.sink.refuseOpen = c.refuse;
        EXPECT_FALSE(rig.out.Prepare(c.rate, c.code, c.channels, c.bits, 10)) << int(c.rate) << " " << c.code;
        EXPECT_FALSE(rig.out.Ready());
        EXPECT_FALSE(rig.sink.playing);
    }
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 10));
    // A running Prepare must be ended by Finish before another is accepted.
    EXPECT_FALSE(rig.out.Prepare(30, 160, 1, 8, 10)) << "a second Prepare while one is running";
    rig.out.Finish();
    EXPECT_FALSE(rig.out.Ready());
    EXPECT_FALSE(rig.sink.open);
    // Finish closes the sink exactly once.
    EXPECT_EQ(rig.sink.closes, 1);
    EXPECT_TRUE(rig.out.Prepare(15, 80, 1, 8, 10)) << "after Finish a new recording can be prepared";
}

TEST(SoundOutput, OneNotificationPerIntervalWithRunningCounts) {
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 1000));
    // Byte by byte through one lap: notification k comes when the device reaches
    // (k + 1) * 533 - 1, the last one at 31999.
    std::vector<uint32_t> reachedAt;
    // One byte at a time, so the byte behind each notification is known exactly.
    for (uint32_t byte = 0; byte < 32000; ++byte) {
        rig.sink.Take(1);
        while (auto m = rig.player.Peek()) {
            EXPECT_EQ(m->id, WM_SOUND_PLAYED);
            // Notification counts run from 1 in posting order.
            EXPECT_EQ(m->wParam, reachedAt.size() + 1);
            reachedAt.push_back(byte + 1);
        }
    }
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < 59; ++k)
        expected.push_back((k + 1) * 533 - 1);
    // 60 × 533 = 31980 falls 20 bytes short of the ring, so the last interval ends at the ring's
    // end, 31999.
    expected.push_back(31999);
    EXPECT_EQ(reachedAt, expected);
    // A second lap in large blocks posts 60 more, counting on.
    for (int i = 0; i < 32; ++i)
        rig.sink.Take(1000);
    std::vector<uint64_t> counts;
    while (auto m = rig.player.Peek())
        counts.push_back(m->wParam);
    ASSERT_EQ(counts.size(), 60u);
    EXPECT_EQ(counts.front(), 61u);
    EXPECT_EQ(counts.back(), 120u);
    EXPECT_EQ(rig.out.NotificationCount(), 120u);
}

TEST(SoundOutput, PreRollEndsAtTheFirstWrapWithOneTick) {
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 1000));
    // 532 bytes carry the device through the ring's end to the first notification.
    rig.sink.Take(532);
    EXPECT_EQ(rig.player.Size(), 1u);
    EXPECT_EQ(rig.Answer(), 1u) << "the notification that wraps W already counts";
    EXPECT_TRUE(rig.out.Started());
    EXPECT_FALSE(rig.out.Playing());
    EXPECT_FALSE(rig.sink.playing) << "the device stops until Start";
    // Only frame 0 has been loaded during the pre-roll.
    EXPECT_EQ(rig.loads, (std::vector<uint32_t>{0}));
    EXPECT_EQ(rig.out.NextFrame(), 1u);
    // 31999 + 533 = 32532, wrapped by 32000 to 532.
    EXPECT_EQ(rig.out.WritePosition(), 532u);   // 31999 + 533, wrapped
    EXPECT_EQ(rig.out.ResumePosition(), 31999u);
    EXPECT_EQ(rig.out.AudioClockFrame(), -1.0);
}

class SoundInOrder : public ::testing::TestWithParam<size_t> {};

TEST_P(SoundInOrder, ChunksLeaveTheDeviceInFrameOrderAfterStart) {
    // The number of bytes the sink takes per step: 1, 100, 160 or a whole interval of 533.
    const size_t block = GetParam();
    SoundRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.PrepareAndStart());
    EXPECT_TRUE(rig.out.Playing());
    EXPECT_TRUE(rig.sink.playing);
    // 70 frames: more than one lap of the ring.
    const auto played = rig.Play(70 * 533, block);
    EXPECT_EQ(played, Frames(0, 69, 533));
    EXPECT_EQ(rig.out.LostFrames(), 0u);
    // Every notification was a tick, and the counts run on without a gap.
    EXPECT_GE(rig.counts.size(), 60u);
    EXPECT_EQ(rig.ticks, rig.counts.size());
    for (size_t i = 0; i < rig.counts.size(); ++i)
        EXPECT_EQ(rig.counts[i], i + 1);
}

INSTANTIATE_TEST_SUITE_P(DeviceBlocks, SoundInOrder, ::testing::Values(1, 100, 160, 533));

TEST(SoundOutput, MergedNotificationsAreAnsweredByOneCall) {
    SoundRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.PrepareAndStart());
    const uint64_t before = rig.out.NotificationCount();
    // Two intervals are taken without an answer, so two messages wait.
    const auto played = rig.sink.Take(2 * 533);
    EXPECT_EQ(played, Frames(0, 1, 533));
    std::vector<uint64_t> counts;
    while (auto m = rig.player.Peek())
        counts.push_back(m->wParam);
    ASSERT_EQ(counts, (std::vector<uint64_t>{before + 1, before + 2}));
    // Answering the later count does both intervals' work at once, and NextFrame moves from 2 to
    // 4.
    EXPECT_EQ(rig.out.OnNotification(counts.back()), 2u);
    EXPECT_EQ(rig.out.NextFrame(), 4u);
    EXPECT_EQ(rig.out.OnNotification(counts.front()), 0u) << "a late message finds its work done";
    EXPECT_EQ(rig.out.NextFrame(), 4u);
    EXPECT_EQ(rig.Play(2 * 533, 533), Frames(2, 3, 533));
    EXPECT_EQ(rig.out.LostFrames(), 0u);
}

// The play position at the pause, and the resume and write positions expected after it.
struct PauseCase {
    uint8_t rate;
    uint32_t playPosition, resume, write;
};

std::ostream& operator<<(std::ostream& os, const PauseCase& c) {
    return os << "r=" << int(c.rate) << " play position=" << c.playPosition;
}

class SoundPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(SoundPause, ResumesOneByteBeforeThePlayPositionWithTheLeadAhead) {
    const PauseCase c = GetParam();
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(c.rate, c.rate == 30 ? 160 : 80, 1, 8, 1000));
    ASSERT_EQ(rig.out.BufferSize(), 32000u);
    rig.PreRoll();
    rig.out.Start();
    // From the resume position 31999 to the wanted play position.
    rig.Play((c.playPosition + 32000 - 31999) % 32000, 100);
    ASSERT_EQ(rig.out.PlayPosition(), c.playPosition);
    rig.out.Pause();
    EXPECT_FALSE(rig.out.Playing());
    EXPECT_FALSE(rig.sink.playing);
    // For example p = 31500 at 30 fps: resume 31499, write 31499 + 1066 = 32565, wrapped to 565.
    EXPECT_EQ(rig.out.ResumePosition(), c.resume);
    EXPECT_EQ(rig.out.WritePosition(), c.write);
}

// B = 32000, I = 533; lead 2 at 30 fps (W = resume + 1066), 1 otherwise (+ 533).
INSTANTIATE_TEST_SUITE_P(Positions, SoundPause,
                         ::testing::Values(PauseCase{30, 0, 31999, 1065}, PauseCase{30, 5000, 4999, 6065},
                                           PauseCase{30, 31500, 31499, 565}, PauseCase{15, 0, 31999, 532}));

class SoundSeek : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SoundSeek, PauseSeekResumePlaysTheSoughtFrameNext) {
    const uint8_t rate = GetParam();
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(rate, rate == 30 ? 160 : 80, 1, 8, 1000));
    ASSERT_EQ(rig.out.Interval(), 533u);
    rig.PreRoll();
    rig.out.Start();
    // Ten intervals plus 200 bytes: frames 0 to 9 whole and the first 200 bytes of frame 10.
    EXPECT_EQ(rig.Play(10 * 533 + 200, 160), [] {
        auto f = Frames(0, 10, 533);
        f.resize(10 * 533 + 200);
        return f;
    }());
    rig.out.Pause();
    rig.out.SeekTo(100);
    // After seeking to 100, the next frame to load is 101.
    EXPECT_EQ(rig.out.NextFrame(), 101u);
    rig.out.Start();
    const auto played = rig.Play(6 * 533, 160);
    // One interval of silence at 30 fps (the writer's lead of two), none otherwise.
    const size_t silent = (rate == 30 ? 2 : 1) * 533 - 533;
    ASSERT_GE(played.size(), silent + 3 * 533);
    EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + silent), std::vector<uint8_t>(silent, 0x80));
    EXPECT_EQ(std::vector<uint8_t>(played.begin() + silent, played.begin() + silent + 3 * 533), Frames(100, 102, 533));
    EXPECT_EQ(rig.out.LostFrames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundSeek, ::testing::Values(30, 15));

TEST(SoundOutput, SeekBeforePlayReplacesTheFirstFrame) {
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 1000));
    rig.PreRoll();
    rig.out.Pause();   // not playing yet: nothing to pause
    rig.out.SeekTo(40);
    rig.out.Start();
    EXPECT_EQ(rig.Play(3 * 533, 100), Frames(40, 42, 533));
}

TEST(SoundOutput, NotificationsFromBeforeAPauseAreDropped) {
    SoundRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.PrepareAndStart());
    // One interval leaves one pending message; after Pause, answering it does no work and loads
    // nothing.
    rig.sink.Take(533);
    EXPECT_EQ(rig.player.Size(), 1u);
    rig.out.Pause();
    const auto loadsBefore = rig.loads;
    EXPECT_EQ(rig.Answer(), 0u);
    EXPECT_EQ(rig.loads, loadsBefore);
    EXPECT_EQ(rig.out.NextFrame(), 2u);
}

struct MissingCase {
    uint16_t rateCode;
    uint8_t bits;
    uint32_t interval;
    uint8_t silence;
};

std::ostream& operator<<(std::ostream& os, const MissingCase& c) {
    return os << int(c.bits) << "-bit";
}

class SoundMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(SoundMissing, AFrameWithoutSoundPlaysOneIntervalOfSilence) {
    const MissingCase c = GetParam();
    SoundRig rig;
    // Each chunk fills exactly one interval, and frame 3 has no sound.
    rig.chunkBytes = c.interval;
    rig.missing = {3};
    ASSERT_TRUE(rig.out.Prepare(30, c.rateCode, 1, c.bits, 1000));
    ASSERT_EQ(rig.out.Interval(), c.interval);
    rig.PreRoll();
    rig.out.Start();
    const auto played = rig.Play(6 * c.interval, 100);
    auto expected = Frames(0, 2, c.interval);
    // Frame 3's place is filled with one interval of silence.
    expected.insert(expected.end(), c.interval, c.silence);
    const auto after = Frames(4, 5, c.interval);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(played, expected);
    // Frame 3 is still asked for, even though it yields nothing.
    EXPECT_NE(std::find(rig.loads.begin(), rig.loads.end(), 3u), rig.loads.end());
}

// Unsigned 8-bit silence is 0x80; signed 16-bit silence is 0.
INSTANTIATE_TEST_SUITE_P(Formats, SoundMissing,
                         ::testing::Values(MissingCase{160, 8, 533, 0x80}, MissingCase{80, 16, 532, 0x00}));

TEST(SoundOutput, VolumeSilencesOrPassesTheBytes) {
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 1000));
    rig.PreRoll();
    // A volume of −10000 silences the output; 0 passes the bytes unchanged.
    rig.out.SetVolume(-10000);
    rig.out.Start();
    EXPECT_EQ(rig.Play(2 * 533, 100), std::vector<uint8_t>(2 * 533, 0x80));
    rig.out.SetVolume(0);
    EXPECT_EQ(rig.Play(2 * 533, 100), Frames(2, 3, 533));
    EXPECT_EQ(rig.out.Volume(), 0);
    // Start applies the stored volume again after a pause.
    rig.out.SetVolume(-10000);
    rig.out.Pause();
    rig.out.SeekTo(10);
    rig.out.Start();
    EXPECT_EQ(rig.Play(4 * 533, 100), std::vector<uint8_t>(4 * 533, 0x80));
}

struct BehindCase {
    size_t extra;        // bytes past the two intervals written ahead
    uint64_t lost;
};

std::ostream& operator<<(std::ostream& os, const BehindCase& c) {
    return os << c.extra << " byte(s) further";
}

class SoundBehind : public ::testing::TestWithParam<BehindCase> {};

TEST_P(SoundBehind, AWriterThatFallsBehindCountsLostFramesAndPlaysNothingStale) {
    const BehindCase c = GetParam();
    SoundRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.PrepareAndStart());
    // Frames 0 and 1 are in the ring; the device takes three intervals (and more)
    // before the player answers: it runs past W.
    const auto unanswered = rig.sink.Take(3 * 533 + c.extra);
    EXPECT_EQ(std::vector<uint8_t>(unanswered.begin(), unanswered.begin() + 2 * 533), Frames(0, 1, 533));
    EXPECT_EQ(std::vector<uint8_t>(unanswered.begin() + 2 * 533, unanswered.end()),
              std::vector<uint8_t>(533 + c.extra, 0x80));
    // The late answer counts three notifications, with 1 or 2 frames lost depending on how far
    // past W the device ran.
    EXPECT_EQ(rig.Answer(), 3u);
    EXPECT_EQ(rig.out.LostFrames(), c.lost);
    EXPECT_TRUE(rig.out.Resynced());
    // One interval of silence, then the frames go on where they left off.
    const auto played = rig.Play(533 + 3 * 533, 100);
    EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + 533), std::vector<uint8_t>(533, 0x80));
    EXPECT_EQ(std::vector<uint8_t>(played.begin() + 533, played.end()), Frames(2, 4, 533));
}

INSTANTIATE_TEST_SUITE_P(Lags, SoundBehind, ::testing::Values(BehindCase{0, 1}, BehindCase{1, 2}));

TEST(SoundOutput, AfterALapAWriterThatFallsBehindPlaysNoOldSound) {
    SoundRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.PrepareAndStart());
    // 65 intervals, so the ring has wrapped before the stall.
    auto played = rig.Play(65 * 533, 160);
    // The player stalls for five frames' time.
    const auto stalled = rig.sink.Take(5 * 533);
    played.insert(played.end(), stalled.begin(), stalled.end());
    rig.Answer();
    const auto more = rig.Play(10 * 533, 160);
    played.insert(played.end(), more.begin(), more.end());
    EXPECT_GE(rig.out.LostFrames(), 1u);
    // Late, but nothing from the ring's previous lap and nothing out of order.
    const auto heard = WithoutSilence(played, 0x80);
    ASSERT_GE(heard.size(), 70u * 533);
    auto expected = Frames(0, 90, 533);
    expected.resize(heard.size());
    EXPECT_EQ(heard, expected);
}

TEST(SoundOutput, LoadingStopsAtFrameCountPlusNotifications) {
    SoundRig rig;
    rig.chunkBytes = 16000;
    // Three frames at r = 1: 4 notifications of 16000 bytes each.
    ASSERT_TRUE(rig.out.Prepare(1, 160, 1, 8, 3));   // N = 4, I = 16000
    rig.PreRoll();
    rig.out.Start();
    const auto played = rig.Play(10 * 16000, 4000);
    auto expected = Frames(0, 2, 16000);
    // Everything after frame 2 is expected to be silence.
    expected.resize(10 * 16000, 0x80);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(rig.loads, (std::vector<uint32_t>{0, 1, 2})) << "frames past the end are not asked for";
    // NextFrame 7 is the 3 frames plus the 4 notifications.
    EXPECT_EQ(rig.out.NextFrame(), 7u);
    EXPECT_EQ(rig.out.AudioClockFrame(), -1.0) << "the silence past the end belongs to no frame";
    rig.sink.Take(16000);
    EXPECT_EQ(rig.Answer(), 0u) << "no ticks once loading has stopped";
}

TEST(SoundOutput, AudioClockFollowsTheFrameBeingPlayed) {
    SoundRig rig;
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 1000));
    EXPECT_EQ(rig.out.AudioClockFrame(), -1.0);
    rig.PreRoll();
    rig.out.Start();
    EXPECT_DOUBLE_EQ(rig.out.AudioClockFrame(), 0.0);
    rig.Play(533 * 3 + 266, 100);
    // 266 bytes into frame 3's interval: 3 + 266 / 533, about 3.499.
    EXPECT_DOUBLE_EQ(rig.out.AudioClockFrame(), 3.0 + 266.0 / 533.0);
    rig.out.Pause();
    EXPECT_EQ(rig.out.AudioClockFrame(), -1.0);
    rig.out.SeekTo(50);
    rig.out.Start();
    // After the seek, the lead's silence plays first; the clock reads 50 only once an interval has
    // played.
    EXPECT_EQ(rig.out.AudioClockFrame(), -1.0) << "the lead's silence belongs to no frame";
    rig.Play(533, 100);
    EXPECT_DOUBLE_EQ(rig.out.AudioClockFrame(), 50.0);
}

TEST(SoundOutput, FinishSilencesStopsAndReleases) {
    SoundRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.PrepareAndStart());
    rig.Play(3 * 533, 100);
    rig.sink.Take(533);
    rig.out.Finish();
    EXPECT_FALSE(rig.out.Ready());
    EXPECT_FALSE(rig.out.Playing());
    EXPECT_FALSE(rig.sink.open);
    EXPECT_EQ(rig.Answer(), 0u);
    // A message of the finished recording that arrives after the next Prepare.
    ASSERT_TRUE(rig.out.Prepare(30, 160, 1, 8, 1000));
    // Count 57 belongs to the finished recording: it does no work and NextFrame stays 0.
    EXPECT_EQ(rig.out.OnNotification(57), 0u);
    EXPECT_EQ(rig.out.NextFrame(), 0u);
}

} // namespace
} // namespace corvid::test
