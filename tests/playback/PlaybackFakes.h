// Stand-ins for the ports the playback controller drives: a frame source that records
// every call and can fail chosen frames, a stepped sound output and a timer that only
// records what it was asked.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "playback/PlaybackPorts.h"

namespace corvid::test {

// One call on the frames port: "show", "seek", "decode" (DecodeOnly), "random",
// "skip" (UpdateFrameInfoForSkip) or "night", and its frame (or 0 / 1 for night).
struct FrameCall {
    std::string op;
    uint32_t frame = 0;
    friend bool operator==(const FrameCall&, const FrameCall&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const FrameCall& c) {
    return os << c.op << "(" << c.frame << ")";
}

class FakeFrames : public IPlaybackFrames {
public:
    uint32_t keyEvery = 1;            // frame f is a key frame when f % keyEvery == 0
    std::set<uint32_t> unknownKey;    // frames whose key distance is unknown
    std::set<uint32_t> failing;       // frames whose fetches fail
    std::vector<FrameCall> calls;

    bool ShowFrame(uint32_t f) override { return Record("show", f); }
    bool SeekFrame(uint32_t f) override { return Record("seek", f); }
    bool DecodeOnly(uint32_t f) override { return Record("decode", f); }
    bool DecodeRandom(uint32_t f) override { return Record("random", f); }
    int64_t UpdateFrameInfoForSkip(uint32_t f) override {
        calls.push_back({"skip", f});
        if (unknownKey.count(f)) return -1;
        return f % keyEvery == 0 ? 5000 : 0;
    }
    void SetNight(bool on) override { calls.push_back({"night", on ? 1u : 0u}); }

    // The calls of one kind, in order.
    std::vector<uint32_t> Frames(const std::string& op) const {
        std::vector<uint32_t> out;
        for (const FrameCall& c : calls)
            if (c.op == op) out.push_back(c.frame);
        return out;
    }
    // The calls that fetch or decode a picture (everything but skip and night).
    std::vector<FrameCall> Fetches() const {
        std::vector<FrameCall> out;
        for (const FrameCall& c : calls)
            if (c.op != "skip" && c.op != "night") out.push_back(c);
        return out;
    }

private:
    bool Record(const char* op, uint32_t f) {
        calls.push_back({op, f});
        return failing.count(f) == 0;
    }
};

// "start", "pause", "seek N", "volume N".
class FakeSound : public ISoundControl {
public:
    bool ready = true;
    std::vector<std::string> calls;
    int volume = 1;   // not a value the controller sets

    bool Ready() const override { return ready; }
    void Start() override { calls.push_back("start"); }
    void Pause() override { calls.push_back("pause"); }
    void SeekTo(uint32_t frame) override { calls.push_back("seek " + std::to_string(frame)); }
    void SetVolume(int hundredthsDb) override {
        volume = hundredthsDb;
        calls.push_back("volume " + std::to_string(hundredthsDb));
    }
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
};

class FakeTimer : public IPlaybackTimer {
public:
    bool running = false;
    std::vector<uint32_t> periods;   // every Start, in order
    int kills = 0;

    void Start(uint32_t periodMs) override {
        running = true;
        periods.push_back(periodMs);
    }
    void Kill() override {
        running = false;
        ++kills;
    }
    bool Running() const override { return running; }
};

} // namespace corvid::test
