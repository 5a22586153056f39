// The playback controller driven through stand-in ports: play modes and their timer
// periods, ends of the recording, fast and reverse play that convert key frames only,
// play paced by the sound, failed fetches, jumps, volume and night.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlaybackFakes.h"
#include "playback/PlaybackController.h"

namespace corvid::test {
namespace {

using Command = void (CPlaybackController::*)();

// Member pointers to the four play commands, so the tables below can list which button is pressed
// and call it through (player.*command)().
constexpr Command kPlay = &CPlaybackController::Play;
constexpr Command kFastForward = &CPlaybackController::FastForward;
constexpr Command kReverse = &CPlaybackController::ReversePlay;
constexpr Command kFastReverse = &CPlaybackController::FastReverse;

// Builds a recording with defaults of 30 frames per second, one second per step, no sound, kind 1
// and model 30. Tests pass only the leading values they need, e.g. Recording(100, 1, 60) is 100
// frames at 1 fps with 60 seconds per step.
PlaybackRecording Recording(uint32_t frames, uint8_t fps = 30, uint16_t secondsPerStep = 1, bool sound = false,
                            uint8_t kind = 1, uint8_t model = 30) {
    PlaybackRecording r;
    r.kind = kind;
    r.frameCount = frames;
    r.framesPerSecond = fps;
    r.secondsPerStep = secondsPerStep;
    r.hasSound = sound;
    r.model = model;
    return r;
}

class ControllerTest : public ::testing::Test {
protected:
    // The repaint and recentre callbacks only count calls, so tests can check how often a tick,
    // step or jump redraws without any window.
    ControllerTest() {
        player.repaint = [this] { ++repaints; };
        player.recentre = [this] { ++recentres; };
    }
    // Load itself fetches and may touch sound and timer, so every recorded call and period is
    // cleared afterwards; each test's expectations then see only what its own commands cause.
    void Load(const PlaybackRecording& r) {
        ASSERT_TRUE(player.Load(r));
        frames.calls.clear();
        sound.calls.clear();
        timer.periods.clear();
    }
    // Ticks while the timer runs, at most n times.
    void Tick(int n) {
        // Stops early once the controller stops the timer, so a test may ask for more ticks than
        // needed (Tick(20) on a 10-frame recording) and still see the state at the end.
        for (int i = 0; i < n && timer.running; ++i) player.OnTick();
    }
    // Ticks until a fetch of frame f has been tried (at most 20 ticks).
    void TickUntilFetched(uint32_t f) {
        // The fetches are checked before each tick, so no tick is sent if frame f was already
        // tried; the bound of 20 keeps a controller that never reaches f from looping forever.
        for (int i = 0; i < 20; ++i) {
            for (const FrameCall& call : frames.Fetches())
                if (call.frame == f) return;
            player.OnTick();
        }
        ADD_FAILURE() << "frame " << f << " was never fetched";
    }
    FakeFrames frames;
    FakeSound sound;
    FakeTimer timer;
    // Declared after frames, sound and timer, so those members are constructed first and exist
    // when the controller is built from them.
    CPlaybackController player{frames, sound, timer};
    // Tests compare these counters against a value saved just before the commands under test,
    // because Load and jumps also repaint.
    int repaints = 0;
    int recentres = 0;
};

// ---- modes, texts and periods ----

TEST(PlayModeTest, TextsAndPeriods) {
    // One row per mode: expected speed text, base period in ms, and the timer period at 30 fps
    // with one second per step.
    struct Case {
        uint8_t mode;
        const char* text;
        uint32_t base, at30fps;
    } cases[] = {
        {kPlayStopped, "", 0, 0},        {kPlayHalf, "x0.5", 2000, 66},   {kPlayNormal, "x1", 1000, 33},
        {kPlayFast2, "x2", 500, 16},     {kPlayFast4, "x4", 250, 8},      {kPlayFast8, "x8", 125, 4},
        {kPlayFast16, "x16", 63, 2},     {kReverseHalf, "x0.5", 2000, 66}, {kReverseNormal, "x1", 1000, 33},
        {kReverseFast2, "x2", 500, 16},  {kReverseFast4, "x4", 250, 8},   {kReverseFast8, "x8", 125, 4},
        {kReverseFast16, "x16", 63, 2},
    };
    // Every at30fps value in the table is the base period divided by 30 and truncated: 1000/30 =
    // 33, 2000/30 = 66, 63/30 = 2. At 1 fps with 60 or 3600 seconds per step the period is the
    // base period unchanged. At 120 fps the x16 base of 63 ms divides to 0, which must still come
    // out as a 1 ms period.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_STREQ(SpeedText(c.mode), c.text);
        EXPECT_EQ(BasePeriodMs(c.mode), c.base);
        EXPECT_EQ(TimerPeriodMs(c.mode, 30, 1), c.at30fps);
        // An interval recording steps one frame per base period.
        EXPECT_EQ(TimerPeriodMs(c.mode, 1, 60), c.base);
        EXPECT_EQ(TimerPeriodMs(c.mode, 1, 3600), c.base);
        // Within the table, forward modes are values 1 to 6 and reverse modes 0x10 to 0x60; the
        // checks after the loop show 0x15 and 0x70 count as neither reverse nor have a text.
        EXPECT_EQ(IsForwardMode(c.mode), c.mode >= 1 && c.mode <= 6);
        EXPECT_EQ(IsReverseMode(c.mode), c.mode >= 0x10);
    }
    EXPECT_STREQ(SpeedText(0x15), "");
    EXPECT_FALSE(IsReverseMode(0x15));
    EXPECT_FALSE(IsReverseMode(0x70));
    // A rate the division takes to 0 still ticks.
    EXPECT_EQ(TimerPeriodMs(kPlayFast16, 120, 1), 1u);
}

// Each case starts at frame 900 of 1800 so no end of the recording can stop play midway. Pressing
// the same command again cycles its speeds (play: x1, x0.5, x1; fast: x2 up to x16 and back to
// x2), while switching to another command starts that command's first speed.
TEST_F(ControllerTest, CommandCyclesModesTextsAndPeriods) {
    struct Step {
        Command command;
        uint8_t mode;
        const char* text;
        uint32_t period;   // at 30 frames per second
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"play twice gives half speed, a third press normal",
         {{kPlay, 2, "x1", 33}, {kPlay, 1, "x0.5", 66}, {kPlay, 2, "x1", 33}}},
        {"fast forward cycles back from x16 to x2",
         {{kFastForward, 3, "x2", 16},
          {kFastForward, 4, "x4", 8},
          {kFastForward, 5, "x8", 4},
          {kFastForward, 6, "x16", 2},
          {kFastForward, 3, "x2", 16}}},
        {"fast forward from play starts at x2, play from a fast speed is x1",
         {{kPlay, 2, "x1", 33}, {kFastForward, 3, "x2", 16}, {kFastForward, 4, "x4", 8}, {kPlay, 2, "x1", 33}}},
        {"reverse halves, then back to normal",
         {{kReverse, 0x20, "x1", 33}, {kReverse, 0x10, "x0.5", 66}, {kReverse, 0x20, "x1", 33}}},
        {"fast reverse cycles",
         {{kFastReverse, 0x30, "x2", 16},
          {kFastReverse, 0x40, "x4", 8},
          {kFastReverse, 0x50, "x8", 4},
          {kFastReverse, 0x60, "x16", 2},
          {kFastReverse, 0x30, "x2", 16}}},
        {"fast reverse from reverse starts at x2, reverse from fast is x1",
         {{kReverse, 0x20, "x1", 33}, {kFastReverse, 0x30, "x2", 16}, {kReverse, 0x20, "x1", 33}}},
        {"fast forward after fast reverse starts at x2",
         {{kFastReverse, 0x30, "x2", 16}, {kFastReverse, 0x40, "x4", 8}, {kFastForward, 3, "x2", 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading per case resets mode and position; periods are cleared after the jump so
        // periods.back() always belongs to the command just pressed.
        Load(Recording(1800));
        player.JumpTo(900);
        timer.periods.clear();
        for (const Step& s : c.steps) {
            (player.*s.command)();
            EXPECT_EQ(player.Mode(), s.mode);
            EXPECT_STREQ(player.SpeedText(), s.text);
            EXPECT_TRUE(timer.running);
            ASSERT_FALSE(timer.periods.empty());
            EXPECT_EQ(timer.periods.back(), s.period);
        }
        // Whatever speed a case ends on, Stop must give mode 0, an empty text and a stopped timer.
        player.Stop();
        EXPECT_EQ(player.Mode(), 0);
        EXPECT_STREQ(player.SpeedText(), "");
        EXPECT_FALSE(timer.running);
    }
}

// At 1 fps and 60 seconds per step each period equals the base: Play gives x1 at 1000 ms, a second
// Play halves to 2000 ms, then four FastForward presses give 500, 250, 125 and 63 ms, ending at
// x16.
TEST_F(ControllerTest, IntervalRecordingStepsOneFramePerBasePeriod) {
    Load(Recording(100, 1, 60));
    player.Play();
    player.Play();
    EXPECT_EQ(timer.periods, (std::vector<uint32_t>{1000, 2000}));
    timer.periods.clear();
    for (int i = 0; i < 4; ++i) player.FastForward();
    EXPECT_EQ(timer.periods, (std::vector<uint32_t>{500, 250, 125, 63}));
    EXPECT_STREQ(player.SpeedText(), "x16");
}

// ---- ends of the recording ----

TEST_F(ControllerTest, PlayStopsAtTheLastFrameAndReverseAtFrameZero) {
    // On a 10-frame recording forward cases start at 6 and reverse cases at 3, so at most three
    // ticks reach the end frame 9 or 0 at any speed.
    struct Case {
        std::vector<Command> commands;
        uint32_t from, stopsAt;
    } cases[] = {
        {{kPlay}, 6, 9},
        {{kPlay, kPlay}, 6, 9},
        {{kFastForward}, 6, 9},
        {{kFastForward, kFastForward}, 6, 9},
        {{kFastForward, kFastForward, kFastForward}, 6, 9},
        {{kFastForward, kFastForward, kFastForward, kFastForward}, 6, 9},
        {{kReverse}, 3, 0},
        {{kReverse, kReverse}, 3, 0},
        {{kFastReverse}, 3, 0},
        {{kFastReverse, kFastReverse, kFastReverse, kFastReverse}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.commands.size() << " presses from " << c.from);
        // Set before Load so the load's fetch already sees every frame as a key frame.
        frames.keyEvery = 1;
        Load(Recording(10));
        player.JumpTo(c.from);
        for (Command command : c.commands) (player.*command)();
        ASSERT_TRUE(timer.running);
        Tick(20);
        EXPECT_FALSE(timer.running);
        EXPECT_EQ(player.CurrentFrame(), c.stopsAt);
        // The sound position follows the picture to the end frame even though this recording has
        // no sound.
        EXPECT_EQ(player.SoundFrame(), c.stopsAt);
        EXPECT_EQ(player.Mode(), 0);
        EXPECT_STREQ(player.SpeedText(), "");
        // The last fetch must be the end frame itself, so play never ends showing an earlier
        // picture.
        ASSERT_FALSE(frames.Fetches().empty());
        EXPECT_EQ(frames.Fetches().back().frame, c.stopsAt);
        // Play at the last frame and reverse at frame 0 do not start.
        (player.*c.commands.front())();
        EXPECT_FALSE(timer.running);
        EXPECT_EQ(player.Mode(), 0);
    }
}

// With key frames every 100, frame 8 is passed at x4 as a skip, yet the last frame 9 is still
// fetched, by seek, since the decoder is not in step with it.
TEST_F(ControllerTest, FastPlaySeeksTheLastFrameWhateverItIs) {
    frames.keyEvery = 100;
    Load(Recording(10));
    player.JumpTo(7);
    // Drops the seek done by JumpTo(7), so only the fast play's fetches remain.
    frames.calls.clear();
    player.FastForward();
    player.FastForward();   // x4
    Tick(10);
    EXPECT_EQ(player.CurrentFrame(), 9u);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 9}}));
    EXPECT_EQ(frames.Frames("skip"), (std::vector<uint32_t>{8}));
}

// ---- fast and reverse play convert key frames only ----

TEST_F(ControllerTest, AFastCommandThatCannotMoveLeavesThePlayerStopped) {
    // at is the starting end; running starts play away from it; fast then asks to move toward that
    // end, which cannot move, and must stop everything rather than leave a mode running.
    struct Case {
        uint32_t at;
        Command running, fast;
    } cases[] = {
        {9, kReverse, kFastForward},   // at the last frame
        {0, kPlay, kFastReverse},      // at frame 0
    };
    for (const Case& c : cases) {
        Load(Recording(10));
        player.JumpTo(c.at);
        (player.*c.running)();
        ASSERT_NE(player.Mode(), 0);
        (player.*c.fast)();
        EXPECT_EQ(player.Mode(), 0) << c.at;
        EXPECT_STREQ(player.SpeedText(), "");
        EXPECT_FALSE(timer.running);
    }
}

// Frame 0's key distance is unknown, so reverse from 2 reaches 0 and stops but cannot show it; the
// picture stays stale until Stop seeks frame 0.
TEST_F(ControllerTest, ReverseStopsAtFrameZeroWhateverItsKeyDistance) {
    frames.unknownKey = {0};
    Load(Recording(10));
    player.JumpTo(2);
    player.ReversePlay();
    Tick(5);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(player.CurrentFrame(), 0u);
    EXPECT_EQ(player.Mode(), 0);
    EXPECT_TRUE(player.PictureStale());
    frames.calls.clear();
    player.Stop();
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 0}}));
}


// At x4 with keys every 10, twelve ticks pass frames 1 to 12. Each is recorded as skip, only key
// frame 10 is shown, so the decoder stands at 10 while the current frame is 12. SeekPending makes
// the next play fetch 13 by seek; 14 then follows in sequence with show and the picture is current
// again.
TEST_F(ControllerTest, FastSpeedsSkipNonKeyFramesAndTheNextPlaySeeks) {
    frames.keyEvery = 10;
    Load(Recording(100));
    player.FastForward();
    player.FastForward();   // x4
    Tick(12);
    EXPECT_EQ(player.CurrentFrame(), 12u);
    // Every frame's texts are refreshed, only the key frame is decoded.
    EXPECT_EQ(frames.Frames("skip"), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"show", 10}}));
    EXPECT_TRUE(player.SeekPending());
    EXPECT_TRUE(player.PictureStale());
    frames.calls.clear();
    player.Play();
    Tick(2);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 13}, {"show", 14}}));
    EXPECT_FALSE(player.PictureStale());
}

// Each tick repaints once whether or not its frame is decoded: twelve repaints at x16 with only
// frame 10 decoded, and five in reverse from 50 over 49 to 45, none of them key frames.
TEST_F(ControllerTest, SkippedFramesStillRepaintSoTextsAndGraphFollow) {
    frames.keyEvery = 10;
    Load(Recording(100));
    for (int i = 0; i < 4; ++i) player.FastForward();   // x16
    int before = repaints;
    Tick(12);   // frames 1 to 12: only frame 10 is decoded
    EXPECT_EQ(repaints - before, 12);
    player.JumpTo(50);
    player.ReversePlay();
    before = repaints;
    Tick(5);    // 49 … 45: none of them a key frame
    EXPECT_EQ(repaints - before, 5);
}

// x2 still decodes every frame in sequence with show and records no skip, unlike x4 and x16 in the
// other tests.
TEST_F(ControllerTest, DoubleSpeedDecodesEveryFrame) {
    frames.keyEvery = 10;
    Load(Recording(100));
    player.FastForward();
    Tick(3);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"show", 1}, {"show", 2}, {"show", 3}}));
    EXPECT_TRUE(frames.Frames("skip").empty());
}

// After five x16 ticks no key frame lay among 1 to 5, so the shown picture is older than frame 5.
// Stop seeks 5 to match the position, which also leaves the decoder in step, so StepForward can
// show 6 directly.
TEST_F(ControllerTest, StopAfterSkippedFramesFetchesTheCurrentFrameAgain) {
    frames.keyEvery = 10;
    Load(Recording(100));
    for (int i = 0; i < 4; ++i) player.FastForward();   // x16
    Tick(5);
    frames.calls.clear();
    player.Stop();
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 5}}));
    EXPECT_FALSE(player.PictureStale());
    // The decoder is at frame 5 again: the next step decodes in sequence.
    player.StepForward();
    EXPECT_EQ(frames.Fetches().back(), (FrameCall{"show", 6}));
}

// Reverse from 23 with keys every 10 passes 22, 21, 20, 19 and shows only key frame 20. SoundFrame
// stays at 20, the last frame shown, until Stop seeks 19 and moves both there.
TEST_F(ControllerTest, ReverseShowsKeyFramesOnlyAndStopFetchesTheCurrentFrame) {
    frames.keyEvery = 10;
    Load(Recording(100));
    player.JumpTo(23);
    frames.calls.clear();
    player.ReversePlay();
    Tick(4);   // 22, 21, 20 (key), 19
    EXPECT_EQ(player.CurrentFrame(), 19u);
    EXPECT_EQ(frames.Frames("skip"), (std::vector<uint32_t>{22, 21, 20, 19}));
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"show", 20}}));
    EXPECT_TRUE(player.PictureStale());
    EXPECT_TRUE(player.SeekPending());
    EXPECT_EQ(player.SoundFrame(), 20u);   // follows the frames shown
    frames.calls.clear();
    player.Stop();
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 19}}));
    EXPECT_FALSE(player.PictureStale());
    EXPECT_EQ(player.SoundFrame(), 19u);
}

// Frame 4's key distance is unknown, so reverse passes it without any fetch and marks the picture
// stale; frame 3, a key frame since keyEvery is 1, is shown and clears the mark.
TEST_F(ControllerTest, ReverseOverAnUnknownKeyDistanceMarksThePictureStale) {
    frames.keyEvery = 1;
    frames.unknownKey = {4};
    Load(Recording(100));
    player.JumpTo(5);
    frames.calls.clear();
    player.ReversePlay();
    player.OnTick();
    EXPECT_EQ(player.CurrentFrame(), 4u);
    EXPECT_TRUE(frames.Fetches().empty());
    EXPECT_TRUE(player.PictureStale());
    player.OnTick();
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"show", 3}}));
    EXPECT_FALSE(player.PictureStale());
}

// A kind 4 recording gets view mode 3 and never skips: at x16 forward and then in reverse, frames
// 1, 2 and 1 are all shown although key frames come every 10.
TEST_F(ControllerTest, HistoryRecordingsDecodeEveryFrameInEveryMode) {
    frames.keyEvery = 10;
    Load(Recording(100, 1, 1, false, 4));
    EXPECT_EQ(player.ViewMode(), 3);
    for (int i = 0; i < 4; ++i) player.FastForward();
    Tick(2);
    player.ReversePlay();
    Tick(1);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"show", 1}, {"show", 2}, {"show", 1}}));
    EXPECT_TRUE(frames.Frames("skip").empty());
}

// ---- play paced by the sound ----

class SoundPacedTest : public ControllerTest {
protected:
    // With sound ready, Load sets SoundStart to 1. Play does not start the timer but waits in
    // state 2; the first OnSoundPlayed starts the timer at x1 (33 ms at 30 fps), clears SoundStart
    // to 0 and starts the sound exactly once.
    void SetUp() override {
        frames.keyEvery = 10;
        Load(Recording(100, 30, 1, true));
        ASSERT_EQ(player.SoundStart(), 1);
        player.Play();   // waits for the sound's first tick
        EXPECT_FALSE(timer.running);
        EXPECT_EQ(player.SoundStart(), 2);
        player.OnSoundPlayed(1);
        ASSERT_TRUE(timer.running);
        ASSERT_EQ(player.Mode(), 2);
        EXPECT_EQ(player.SoundStart(), 0);
        EXPECT_EQ(sound.Count("start"), 1u);
        EXPECT_EQ(timer.periods.back(), 33u);
    }
};

// Each burst is the count of sound frames played before three picture ticks; after every tick the
// picture may be at most three frames ahead of the sound.
TEST_F(SoundPacedTest, PictureNeverRunsMoreThanThreeFramesAheadOfTheSound) {
    // Sound ticks arrive in uneven bursts; the picture runs at its own pace between them.
    const uint32_t bursts[] = {0, 1, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 3, 0, 0, 0, 0, 0, 1};
    for (uint32_t sounded : bursts) {
        if (sounded) player.OnSoundPlayed(sounded);
        for (int i = 0; i < 3; ++i) {
            player.OnTick();
            // When the sound lags, the controller holds the picture rather than advance past
            // SoundFrame + 3.
            EXPECT_LE(player.CurrentFrame(), player.SoundFrame() + 3);
        }
    }
    // 1 before play and 9 in the bursts: the picture is three frames ahead.
    EXPECT_EQ(player.SoundFrame(), 10u);
    EXPECT_EQ(player.CurrentFrame(), 13u);
    EXPECT_EQ(player.TicksReceived(), 10u);
    // SetUp's 1 plus the bursts' 1+2+1+1+3+1 = 9 gives SoundFrame 10, and the picture ends capped
    // at 13; TicksReceived counts sound frames, not calls. The picture was never behind, so
    // nothing was decoded without being shown.
    EXPECT_TRUE(frames.Frames("decode").empty());
}

// SetUp's 1 plus 11 puts the sound at frame 12; frames 1 to 3 lag more than three behind, so they
// are decoded but not shown and the picture is stale.
TEST_F(SoundPacedTest, FramesBehindTheSoundAreOnlyDecodedAndStopFetchesAgain) {
    player.OnSoundPlayed(11);   // the sound is at frame 12, the picture at 0
    Tick(3);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"decode", 1}, {"decode", 2}, {"decode", 3}}));
    EXPECT_TRUE(player.PictureStale());
    frames.calls.clear();
    player.Stop();
    // Stop seeks the picture frame and pulls the sound back to 3, the frame actually reached,
    // rather than leave it ahead.
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 3}}));
    EXPECT_FALSE(player.PictureStale());
    EXPECT_EQ(player.SoundFrame(), 3u);
    EXPECT_EQ(sound.calls.back(), "seek 3");
}

// With sound at 12, ten ticks decode 1 to 8 unseen; from 9 the lag is at most three (9 + 3 = 12),
// so 9 and 10 are shown and the picture is current.
TEST_F(SoundPacedTest, CatchingUpShowsFramesAgainOnceWithinThree) {
    player.OnSoundPlayed(11);   // sound frame 12
    Tick(10);
    // Frames 1 … 8 lag more than three behind; from 9 on (9 + 3 = 12) they are shown.
    EXPECT_EQ(frames.Frames("decode"), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(frames.Frames("show"), (std::vector<uint32_t>{9, 10}));
    EXPECT_FALSE(player.PictureStale());
}

// Sound far past the end: frames behind it are decoded only, but the last frame 99 is always shown
// before play ends with mode 0 and the sound paused.
TEST_F(SoundPacedTest, TheLastFrameIsShownEvenWhenBehindAndPlayEnds) {
    player.OnSoundPlayed(200);
    Tick(200);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(player.CurrentFrame(), 99u);
    EXPECT_EQ(frames.Fetches().back(), (FrameCall{"show", 99}));
    EXPECT_FALSE(player.PictureStale());
    EXPECT_EQ(player.Mode(), 0);
    EXPECT_EQ(sound.calls.back(), "pause");
}

// Sound at 6: frames 1 and 2 are decoded, frame 3 fails, so the picture stays at 2, the sound
// pauses and the timer keeps running to retry.
TEST_F(SoundPacedTest, AFailedFetchHoldsTheSoundUntilTheFrameComes) {
    frames.failing = {3};
    player.OnSoundPlayed(5);
    Tick(3);
    EXPECT_EQ(player.CurrentFrame(), 2u);
    EXPECT_EQ(sound.calls.back(), "pause");
    EXPECT_TRUE(timer.running);
    frames.failing.clear();
    frames.calls.clear();
    player.OnTick();
    EXPECT_EQ(player.CurrentFrame(), 3u);
    // After a failure the decoder's state is unknown, so the retry fetches by seek; the sound then
    // restarts, having paused only once.
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 3}}));   // the decoder's state is unknown
    EXPECT_EQ(sound.calls.back(), "start");
    EXPECT_EQ(sound.Count("pause"), 1u);
}

// Reloading replaces SetUp's running play. Stop while Play waits for the sound must cancel the
// wait, so a late OnSoundPlayed starts neither mode nor timer.
TEST_F(SoundPacedTest, StopBeforeTheFirstSoundTickCancelsTheWaitingPlay) {
    Load(Recording(100, 30, 1, true));
    player.Play();
    EXPECT_EQ(player.SoundStart(), 2);
    player.Stop();
    player.OnSoundPlayed(1);
    EXPECT_EQ(player.Mode(), 0);
    EXPECT_FALSE(timer.running);
}

// When the sound is not ready, Load leaves SoundStart at 0 and Play runs on the timer alone: five
// ticks reach frame 5 without starting or seeking the sound.
TEST_F(ControllerTest, WithoutReadySoundPlayRunsOnTheTimerAlone) {
    sound.ready = false;
    Load(Recording(100, 30, 1, true));
    EXPECT_EQ(player.SoundStart(), 0);
    player.Play();
    Tick(5);
    EXPECT_EQ(player.CurrentFrame(), 5u);
    EXPECT_EQ(sound.Count("start"), 0u);
    EXPECT_EQ(sound.Count("seek 5"), 0u);
}

// ---- failures ----

// A failed fetch keeps the frame and is tried again at the next tick; a frame that
// fails twice in a row is passed with the previous picture, and playback goes on.
TEST_F(ControllerTest, AFailedFetchIsRetriedOnceThenPassed) {
    // failing is the frame whose fetch fails; before is where the player waits after the first
    // failure; after is the frame the next tick reaches, fetched with afterFetch. Play from 10
    // with 13 failing waits at 12; if 13 then works it is seeked, if it fails again it is passed
    // with a stale picture and 14 is seeked. Reverse shows frames since every frame is a key
    // frame.
    struct Case {
        Command command;
        uint32_t from, failing, before, after;
        bool forGood;   // the frame stays damaged
        const char* afterFetch;
    } cases[] = {
        {kPlay, 10, 13, 12, 13, false, "seek"},
        {kFastForward, 10, 13, 12, 13, false, "seek"},
        {kReverse, 10, 7, 8, 7, false, "show"},
        {kPlay, 10, 13, 12, 14, true, "seek"},
        {kReverse, 10, 7, 8, 6, true, "show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.failing) + (c.forGood ? " for good" : " once"));
        // failing is cleared before Load and set only after JumpTo, so neither the load's nor the
        // jump's fetch is affected.
        frames.keyEvery = 1;
        frames.failing.clear();
        Load(Recording(100));
        player.JumpTo(c.from);
        frames.failing = {c.failing};
        (player.*c.command)();
        TickUntilFetched(c.failing);
        EXPECT_EQ(player.CurrentFrame(), c.before);
        EXPECT_TRUE(timer.running);
        if (c.forGood) {
            // The second failure in a row passes the frame: the position moves on, the old picture
            // stays and play continues.
            player.OnTick();   // fails again: passed, the picture is now stale
            EXPECT_EQ(player.CurrentFrame(), c.failing);
            EXPECT_TRUE(player.PictureStale());
            EXPECT_TRUE(timer.running);
        } else {
            frames.failing.clear();
        }
        frames.calls.clear();
        player.OnTick();
        EXPECT_EQ(player.CurrentFrame(), c.after);
        ASSERT_FALSE(frames.Fetches().empty());
        EXPECT_EQ(frames.Fetches().back(), (FrameCall{c.afterFetch, c.after}));
        EXPECT_FALSE(player.PictureStale());
    }
}

// Load reports false when frame 0 fails, yet the recording stays loaded with a stale picture; Stop
// retries frame 0 by seek and the picture becomes current.
TEST_F(ControllerTest, AFailedFirstFrameLeavesTheRecordingLoadedAndStopFetchesIt) {
    frames.failing = {0};
    EXPECT_FALSE(player.Load(Recording(100)));
    EXPECT_TRUE(player.Loaded());
    EXPECT_TRUE(player.PictureStale());
    frames.failing.clear();
    frames.calls.clear();
    player.Stop();
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 0}}));
    EXPECT_FALSE(player.PictureStale());
}

// ---- steps, slider and jumps ----

TEST_F(ControllerTest, StepsStopPlayAndStayInsideTheRecording) {
    // Three frames with sound: a step stops play, pauses the sound and seeks it to the stepped
    // frame. Steps past frame 2 or below 0 go nowhere; forward steps show in sequence, back steps
    // fetch by seek.
    Load(Recording(3, 30, 1, true));
    player.Play();   // waits for the sound
    player.OnSoundPlayed(1);
    ASSERT_TRUE(timer.running);
    sound.calls.clear();
    player.StepForward();
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(player.Mode(), 0);
    EXPECT_EQ(player.CurrentFrame(), 1u);
    EXPECT_EQ(player.SoundFrame(), 1u);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"pause", "seek 1"}));
    player.StepForward();
    player.StepForward();   // 2 is the last frame
    EXPECT_EQ(player.CurrentFrame(), 2u);
    player.StepBack();
    player.StepBack();
    player.StepBack();
    EXPECT_EQ(player.CurrentFrame(), 0u);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"show", 1}, {"show", 2}, {"seek", 1}, {"seek", 0}}));
}

// Reverse from 25 passes 24, 23, 22 without their pictures, so the decoder is out of step; the
// first step to 23 seeks, and only then can 24 follow in sequence with show.
TEST_F(ControllerTest, AStepAfterReversePlayFetchesByRandomAccess) {
    frames.keyEvery = 10;
    Load(Recording(100));
    player.JumpTo(25);
    player.ReversePlay();
    Tick(3);   // 24, 23, 22: passed without their pictures
    frames.calls.clear();
    player.StepForward();
    player.StepForward();
    EXPECT_EQ(player.CurrentFrame(), 24u);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 23}, {"show", 24}}));
    EXPECT_FALSE(player.PictureStale());
}

// Release maps the knob as position × factor >> 10, clamped to the last frame: 2835 for 1800
// frames gives 650 → 1799 and 325 → 899, 157 for 100 frames gives 650 → 99, and a one-frame
// recording gives 0. Press stops play and fetches nothing; release seeks once and recentres once.
TEST_F(ControllerTest, SliderReleaseScalesTheKnobToFrames) {
    struct Case {
        uint32_t frameCount, position, frame;
    } cases[] = {
        {1800, 650, 1799},   // 650 × 2835 >> 10
        {1800, 0, 0},
        {1800, 325, 899},    // 325 × 2835 >> 10
        {1800, 5000, 1799},  // a knob beyond the slider counts as its end
        {100, 650, 99},      // 650 × 157 >> 10 = 99.6
        {1, 650, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frameCount << " " << c.position);
        Load(Recording(c.frameCount));
        recentres = 0;
        player.Play();
        player.SliderPress();
        EXPECT_FALSE(timer.running);
        EXPECT_EQ(player.Mode(), 0);
        EXPECT_TRUE(frames.Fetches().empty());
        player.SliderRelease(c.position);
        EXPECT_EQ(player.CurrentFrame(), c.frame);
        EXPECT_EQ(player.SoundFrame(), c.frame);
        EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", c.frame}}));
        EXPECT_EQ(recentres, 1);
    }
}

// A jump stops play, pauses and seeks the sound, seeks the picture and repaints once; frame 100 is
// outside a 100-frame recording and is ignored without any fetch.
TEST_F(ControllerTest, JumpStopsPlayAndFetchesByRandomAccess) {
    Load(Recording(100, 30, 1, true));
    player.OnSoundPlayed(1);
    player.Play();
    Tick(3);
    sound.calls.clear();
    frames.calls.clear();
    const int before = repaints;
    player.JumpTo(57);
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(player.Mode(), 0);
    EXPECT_EQ(player.CurrentFrame(), 57u);
    EXPECT_EQ(player.SoundFrame(), 57u);
    EXPECT_EQ(frames.Fetches(), (std::vector<FrameCall>{{"seek", 57}}));
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"pause", "seek 57"}));
    EXPECT_EQ(repaints, before + 1);
    // A frame outside the recording is ignored.
    player.JumpTo(100);
    EXPECT_EQ(player.CurrentFrame(), 57u);
    EXPECT_EQ(frames.Fetches().size(), 1u);
}

// ---- volume ----

TEST_F(ControllerTest, VolumePositionsGiveTheirAttenuation) {
    // Positions are clamped to 8 .. 58: 8 and below give -10000 hundredths of a dB, 58 gives 0, 33
    // gives -301. The test's notes match a level of (position − 8) × 2 percent, so 48 is 80
    // percent.
    Load(Recording(100, 30, 1, true));
    struct Case {
        int position, level, db;
    } cases[] = {{8, 8, -10000}, {33, 33, -301}, {58, 58, 0}, {0, 8, -10000}, {90, 58, 0}};
    for (const Case& c : cases) {
        player.SetVolumePosition(c.position);
        EXPECT_EQ(player.VolumePosition(), c.level);
        EXPECT_EQ(sound.volume, c.db) << c.position;
        EXPECT_EQ(player.VolumeHundredthsDb(), c.db);
    }
    player.SetVolumePosition(33);
    // Each press moves 10 positions with the clamp: 33, 43, 53, then 58 rather than 63; one press
    // down gives 48.
    player.VolumeUp();
    player.VolumeUp();
    player.VolumeUp();
    EXPECT_EQ(player.VolumePosition(), 58);
    player.VolumeDown();
    EXPECT_EQ(player.VolumePosition(), 48);
    EXPECT_EQ(sound.volume, -96);   // 1000 × log10(0.8) = -96.9, truncated
}

// While muted the sound stays at -10000; VolumeUp only moves the stored position from 33 to 43
// without calling the sound, and unmuting applies 43.
TEST_F(ControllerTest, MuteSilencesAndUnmuteRestores) {
    Load(Recording(100, 30, 1, true));
    player.SetVolumePosition(33);
    player.ToggleMute();
    EXPECT_TRUE(player.Muted());
    EXPECT_EQ(sound.volume, -10000);
    sound.calls.clear();
    player.VolumeUp();   // remembered, not heard
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_EQ(player.VolumeHundredthsDb(), -10000);
    player.ToggleMute();
    EXPECT_EQ(player.VolumePosition(), 43);
    EXPECT_EQ(sound.volume, -154);   // v = 70: 1000 × log10(0.7) = -154.9, truncated
}

// A mute restored before Load is applied when the recording loads; unmuting then gives position
// 58's 0.
TEST_F(ControllerTest, LoadAppliesTheRestoredVolume) {
    player.SetVolumeState(58, true);
    Load(Recording(100, 30, 1, true));
    EXPECT_EQ(sound.volume, -10000);
    player.ToggleMute();
    EXPECT_EQ(sound.volume, 0);
}

// ---- night ----

TEST_F(ControllerTest, NightCarriesOverOnTheK22Only) {
    // Each case toggles night on a first recording of the given model, then loads more; every load
    // must send night first with the expected state. Model 30 keeps it across kinds 2 and 1, kind
    // 4 gets none but the next kind 1 gets it back, and model 20 drops it.
    struct Load2 {
        uint8_t kind, model;
        bool night;
    };
    struct Case {
        const char* name;
        uint8_t model;
        std::vector<Load2> loads;   // after the first recording's night toggle
    } cases[] = {
        {"K-22 keeps it", 30, {{2, 30, true}, {1, 30, true}}},
        {"K-22 history has none, the next video has it again", 30, {{4, 30, false}, {1, 30, true}}},
        {"K-21 turns it off", 20, {{1, 20, false}, {2, 20, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.SetNightSetting(false);
        Load(Recording(100, 30, 1, false, 1, c.model));
        EXPECT_FALSE(player.Night());
        player.JumpTo(12);
        player.Play();
        frames.calls.clear();
        player.ToggleNight();
        EXPECT_FALSE(timer.running);
        EXPECT_TRUE(player.Night());
        // Toggling night stops play, sets night, then refetches the current frame 12 by random
        // access so the picture shows the new view.
        EXPECT_EQ(frames.calls, (std::vector<FrameCall>{{"night", 1}, {"random", 12}}));
        for (const Load2& l : c.loads) {
            frames.calls.clear();
            ASSERT_TRUE(player.Load(Recording(100, 30, 1, false, l.kind, l.model)));
            EXPECT_EQ(player.Night(), l.night) << int(l.kind);
            ASSERT_FALSE(frames.calls.empty());
            EXPECT_EQ(frames.calls.front(), (FrameCall{"night", l.night ? 1u : 0u}));
        }
    }
}

// Two toggles return both night and the stored setting to off; on a kind 4 recording a toggle only
// sends night 0 and refetches nothing.
TEST_F(ControllerTest, NightTogglesOffAgainAndNeverOnForHistory) {
    Load(Recording(100));
    player.ToggleNight();
    player.ToggleNight();
    EXPECT_FALSE(player.Night());
    EXPECT_FALSE(player.NightSetting());
    Load(Recording(100, 1, 1, false, 4));
    player.ToggleNight();
    EXPECT_FALSE(player.Night());
    EXPECT_EQ(frames.calls, (std::vector<FrameCall>{{"night", 0}}));
}

// ---- nothing loaded ----

TEST_F(ControllerTest, CommandsWithNothingLoadedDoNothing) {
    // Every command runs with nothing loaded; none may call the frames or sound, set a timer
    // period, move the position or repaint.
    const std::vector<std::function<void()>> commands = {
        [&] { player.Play(); },          [&] { player.FastForward(); },   [&] { player.ReversePlay(); },
        [&] { player.FastReverse(); },   [&] { player.StepForward(); },   [&] { player.StepBack(); },
        [&] { player.Stop(); },          [&] { player.SliderPress(); },   [&] { player.SliderRelease(300); },
        [&] { player.JumpTo(3); },       [&] { player.ToggleNight(); },   [&] { player.OnTick(); },
        [&] { player.OnSoundPlayed(2); }, [&] { player.VolumeUp(); },      [&] { player.ToggleMute(); },
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& command : commands) command();
        EXPECT_FALSE(player.Loaded());
        EXPECT_TRUE(frames.calls.empty());
        EXPECT_TRUE(sound.calls.empty());
        EXPECT_TRUE(timer.periods.empty());
        EXPECT_EQ(player.Mode(), 0);
        EXPECT_EQ(player.CurrentFrame(), 0u);
        EXPECT_EQ(repaints, 0);
        // The same after a recording was closed.
        ASSERT_TRUE(player.Load(Recording(100, 30, 1, true)));
        player.Play();
        player.Close();
        frames.calls.clear();
        sound.calls.clear();
        timer.periods.clear();
        repaints = 0;
    }
}

} // namespace
} // namespace corvid::test
