// The sound output on a real SDL2 device: the "disk" driver writes what the device
// plays to a file, so the file must hold the frames' sound in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SoundTestRig.h"
#include "playback/SdlSoundSink.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

fs::path MakeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "corvid-sound-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

TEST(SdlSoundSink, DiskDriverFileHoldsTheFramesInOrder) {
    const fs::path folder = MakeTempFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path file = folder / "played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    constexpr uint32_t kFrames = 12;
    std::vector<uint8_t> loaded;
    {
        CSdlSoundSink sink;
        MessageQueue player;
        CSoundOutput out(sink, player);
        out.loadChunk = [](uint32_t frame, std::vector<uint8_t>& chunk) {
            chunk = ChunkBytes(frame, 533);
            return true;
        };
        if (!out.Prepare(30, 160, 1, 8, kFrames)) {
            fs::remove_all(folder);
            GTEST_SKIP() << "SDL cannot open the disk audio driver: " << sink.Error();
        }
        EXPECT_GT(sink.DeviceSamples(), 0u);
        out.SetVolume(0);
        // The player thread: answer notifications, start at the first tick, and stop
        // once the device has taken every frame.
        bool started = false;
        bool pastTheEnd = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!pastTheEnd && std::chrono::steady_clock::now() < giveUp) {
            const auto m = player.Wait(std::chrono::milliseconds(500));
            if (!m)
                continue;
            ASSERT_EQ(m->id, WM_SOUND_PLAYED);
            const uint32_t ticks = out.OnNotification(m->wParam);
            if (!started && ticks > 0) {
                out.Start();
                started = true;
            }
            // Two frames of silence written after the last one, and the device is
            // no longer inside any frame's sound.
            pastTheEnd = started && out.NextFrame() > kFrames + 2 && out.AudioClockFrame() < 0;
        }
        ASSERT_TRUE(pastTheEnd) << "the device stopped taking sound";
        out.Finish();
        ASSERT_FALSE(out.Ready());
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::vector<uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove_all(folder);
    // Pre-roll silence, the frames (a late answer would only add silence between
    // them), then silence past the end.
    EXPECT_EQ(WithoutSilence(played, 0x80), Frames(0, kFrames - 1, 533));
}

} // namespace
} // namespace corvid::test
