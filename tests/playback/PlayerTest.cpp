// The player thread on a real recording: commands posted from another thread, one
// wake-up per new snapshot, pictures that follow the sound a stepped device plays,
// and taking the session back while it plays. Run under ThreadSanitizer too.
#include "playback/Player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "HandSoundSink.h"
#include "PlaybackFixture.h"
#include "playback/PlayMode.h"
#include "playback/ViewerSession.h"

namespace corvid {
namespace {

using namespace std::chrono_literals;

class PlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::OpenFirstRecording(session, "player", test::kPlaybackCard);
    }

    PlaybackRecording Recording() const
    {
        PlaybackRecording r;
        r.kind = kKindContinuous;
        r.frameCount = session.params.frameCount;
        r.framesPerSecond = session.params.framesPerSecond;
        r.secondsPerStep = session.params.secondsPerStep;
        r.hasSound = session.video.HasSound() != 0;
        r.model = 30;
        return r;
    }

    // Waits for a snapshot that satisfies `done`, taking them as a window would.
    template <class Done>
    bool WaitFor(CPlayer& player, Done done, std::chrono::milliseconds limit = 5s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                woken.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + 20ms),
                                 [&] { return wakes > taken; });
                taken = wakes;
            }
            last = player.TakeSnapshot();
            if (done(last))
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
        }
    }

    uint64_t Wakes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return wakes;
    }

    void Wake()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++wakes;
        woken.notify_all();
    }

    CViewerSession session;
    std::mutex mutex;
    std::condition_variable woken;
    uint64_t wakes = 0, taken = 0;
    PlaybackSnapshot last;
};

TEST_F(PlayerTest, CommandsFromAnotherThreadMoveThePictureAndWakeTheWindowOnce)
{
    CPlayer player(session, nullptr);
    player.wake = [this] { Wake(); };
    ASSERT_TRUE(player.Attach(Recording()));
    PlaybackSnapshot s = player.TakeSnapshot();
    ASSERT_TRUE(s.loaded);
    ASSERT_TRUE(s.picture);
    EXPECT_EQ(test::MarkOf(*s.picture), 0);

    // Five steps posted from another thread while the window takes nothing: one
    // wake-up, and the newest snapshot shows frame 5 with its picture.
    // (Background indexing may publish at any time, so the count allows the one
    // wake-up such a message may have taken just before.)
    const uint64_t before = Wakes();
    const uint64_t serial = player.TakeSnapshot().serial;
    std::thread window([&] {
        for (int i = 0; i < 5; ++i)
            player.Post({352, 0, 0});
    });
    window.join();
    player.Stats();   // runs on the player thread after the five steps
    last = player.TakeSnapshot();
    EXPECT_GE(last.serial - serial, 5u);
    EXPECT_GE(Wakes() - before, 1u);
    EXPECT_LE(Wakes() - before, 2u);
    EXPECT_EQ(last.frame, 5u);
    EXPECT_EQ(test::MarkOf(*last.picture), 5);

    // A jump between key pictures, then play without sound runs on the timer.
    player.Post({kPlayerJump, 13, 0});
    ASSERT_TRUE(WaitFor(player, [](const PlaybackSnapshot& s) { return s.frame == 13; }));
    EXPECT_EQ(test::MarkOf(*last.picture), 13);
    player.Post({350, 0, 0});
    ASSERT_TRUE(WaitFor(player, [](const PlaybackSnapshot& s) { return s.mode == kPlayNormal && s.frame >= 16; }));
    player.Post({356, 0, 0});
    ASSERT_TRUE(WaitFor(player, [](const PlaybackSnapshot& s) { return s.mode == kPlayStopped; }));
    const PlaybackStats stats = player.Stats();
    EXPECT_GT(stats.seconds, 0.0);
    EXPECT_GE(stats.picturesDecoded, 9u);

    // Detach while playing x16: afterwards the session is the caller's again.
    player.Post({351, 0, 0});
    player.Post({351, 0, 0});
    player.Post({351, 0, 0});
    player.Post({351, 0, 0});
    std::this_thread::sleep_for(20ms);
    player.Detach();
    EXPECT_FALSE(player.Attached());
    EXPECT_FALSE(player.TakeSnapshot().loaded);
    EXPECT_TRUE(session.SeekFrame(2, kKindContinuous));
}

TEST_F(PlayerTest, PicturesWaitForTheSoundTheDevicePlays)
{
    ASSERT_TRUE(Recording().hasSound);
    test::HandSoundSink sink;
    CPlayer player(session, &sink);
    player.wake = [this] { Wake(); };
    player.SetVolumeState(58, false);
    ASSERT_TRUE(player.Attach(Recording()));
    ASSERT_TRUE(player.TakeSnapshot().soundReady);
    const uint32_t fps = session.params.framesPerSecond;
    const uint32_t frameBytes = sink.BytesPerSecond() / fps;
    ASSERT_GT(frameBytes, 0u);

    player.Post({350, 0, 0});
    // The silent lead-in plays first; play starts with the first tick.
    for (int i = 0; i < 40 && last.mode != kPlayNormal; ++i) {
        sink.Pull(frameBytes);
        WaitFor(player, [](const PlaybackSnapshot& s) { return s.mode == kPlayNormal; }, 30ms);
    }
    ASSERT_EQ(last.mode, kPlayNormal);
    // Without the device moving the picture does not pass the sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000 / fps));
    const uint32_t held = player.TakeSnapshot().frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(3000 / fps));
    EXPECT_EQ(player.TakeSnapshot().frame, held);
    // Each frame of sound played brings the next picture (the first may still be the
    // silence that leads in), and no picture comes before its sound. (How far a slow
    // decoder lets the picture fall behind is not asserted.)
    for (uint32_t i = 1; i <= 6; ++i) {
        sink.Pull(frameBytes);
        EXPECT_TRUE(WaitFor(player, [&](const PlaybackSnapshot& s) { return s.frame + 1 >= held + i; }, 2s))
            << i << ": frame " << last.frame << " held " << held << " clock " << last.audioClockFrame;
        if (last.audioClockFrame >= 0)
            EXPECT_LE(double(last.frame), last.audioClockFrame + 1e-6);
    }
    EXPECT_GE(last.frame, held + 5);
    player.Post({356, 0, 0});
    ASSERT_TRUE(WaitFor(player, [](const PlaybackSnapshot& s) { return s.mode == kPlayStopped; }));
    EXPECT_EQ(player.Stats().ticksLost, 0u);
}

} // namespace
} // namespace corvid
