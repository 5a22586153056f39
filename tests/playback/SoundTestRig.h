// A sound output on a stepped device: the test decides when and how many bytes the
// device takes, and answers the notifications itself as the player thread would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/Messages.h"
#include "playback/SoundOutput.h"
#include "playback/SoundSink.h"

namespace corvid::test {

class SteppedSoundSink : public ISoundSink {
public:
    bool refuseOpen = false;
    bool open = false;
    bool playing = false;
    int closes = 0;
    SoundFormat format;

    bool Open(const SoundFormat& f, std::function<void(uint8_t*, size_t)> pull) override {
        if (refuseOpen)
            return false;
        format = f;
        pull_ = std::move(pull);
        open = true;
        return true;
    }
    void Play() override { playing = open; }
    void Stop() override { playing = false; }
    void Close() override {
        open = playing = false;
        ++closes;
    }
    // The device takes n bytes; a stopped device takes nothing.
    std::vector<uint8_t> Take(size_t n) {
        if (!playing)
            return {};
        std::vector<uint8_t> out(n, 0x55);
        pull_(out.data(), n);
        return out;
    }

private:
    std::function<void(uint8_t*, size_t)> pull_;
};

// Recognisable sound for frame f: pseudo-random bytes 1..126, never a silence byte
// (0x80 for 8-bit, 0 for 16-bit samples).
inline std::vector<uint8_t> ChunkBytes(uint32_t frame, size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t x = frame * 2654435761u + 12345u;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(1 + (x >> 16) % 126);
    }
    return out;
}

inline std::vector<uint8_t> Frames(uint32_t first, uint32_t last, size_t n) {
    std::vector<uint8_t> all;
    for (uint32_t f = first; f <= last; ++f) {
        const auto c = ChunkBytes(f, n);
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

inline std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& bytes, uint8_t silence) {
    std::vector<uint8_t> out;
    for (uint8_t b : bytes)
        if (b != silence)
            out.push_back(b);
    return out;
}

struct SoundRig {
    SteppedSoundSink sink;
    MessageQueue player;
    CSoundOutput out{sink, player};
    size_t chunkBytes = 533;
    std::set<uint32_t> missing;     // frames whose sound cannot be read
    std::vector<uint32_t> loads;    // frames asked for, in order
    std::vector<uint64_t> counts;   // wParam of every notification seen
    uint64_t ticks = 0;

    SoundRig() {
        out.loadChunk = [this](uint32_t frame, std::vector<uint8_t>& chunk) {
            loads.push_back(frame);
            if (missing.count(frame))
                return false;
            chunk = ChunkBytes(frame, chunkBytes);
            return true;
        };
    }

    // Takes every waiting notification and answers them with one call (the latest
    // count), as a player thread does when messages pile up.
    uint32_t Answer() {
        uint64_t last = 0;
        while (auto m = player.Peek()) {
            EXPECT_EQ(m->id, WM_SOUND_PLAYED);
            counts.push_back(m->wParam);
            last = m->wParam;
        }
        const uint32_t t = last ? out.OnNotification(last) : 0;
        ticks += t;
        return t;
    }

    // Runs the silent pre-roll until the first frames are in place.
    void PreRoll() {
        for (int i = 0; i < 1000 && !out.Started(); ++i) {
            sink.Take(out.Interval());
            Answer();
        }
        ASSERT_TRUE(out.Started());
    }

    // 16 kHz mono 8-bit at 30 fps, pre-rolled and started.
    void PrepareAndStart(uint32_t frameCount = 1000) {
        ASSERT_TRUE(out.Prepare(30, 160, 1, 8, frameCount));
        PreRoll();
        out.Start();
    }

    // The device takes `bytes` in blocks of `block`, the player answering after each.
    std::vector<uint8_t> Play(size_t bytes, size_t block) {
        std::vector<uint8_t> all;
        while (all.size() < bytes) {
            const auto got = sink.Take(std::min(block, bytes - all.size()));
            if (got.empty())
                break;
            all.insert(all.end(), got.begin(), got.end());
            Answer();
        }
        return all;
    }
};

} // namespace corvid::test
