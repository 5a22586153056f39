// Card images for the playback tests, built once per test program with
// corvid-mkcard, analysed into a recording source, and helpers that read the
// frame-number mark back out of a decoded BGR24 picture.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameMark.h"
#include "cli/CliRunner.h"
#include "playback/PlaybackPicture.h"
#include "playback/ViewerSession.h"
#include "recording/Analyse.h"
#include "recording/RecordSource.h"

namespace corvid::test {

// Builds (once per name) and returns the image path; fails the test on error.
inline std::filesystem::path CachedCard(const std::string& name, const std::string& json) {
    static std::map<std::string, std::filesystem::path> cards;
    auto it = cards.find(name);
    if (it != cards.end()) return it->second;
    std::string err;
    const auto path = BuildCard(json, name, &err);
    EXPECT_FALSE(path.empty()) << err;
    cards[name] = path;
    return path;
}

inline bool AnalyseCard(const std::filesystem::path& image, CRecordSource& source) {
    PickSource(source, image.string());
    return Analyse(source) == 0;
}

// The luma of a top-down BGR24 picture (full-range BT.601 weights).
inline std::vector<uint8_t> LumaOf(const std::vector<uint8_t>& bgr, int w, int h) {
    std::vector<uint8_t> y(size_t(w) * h);
    for (size_t i = 0; i < y.size(); ++i) {
        const uint8_t* p = &bgr[i * 3];
        y[i] = uint8_t((114 * p[0] + 587 * p[1] + 299 * p[2] + 500) / 1000);
    }
    return y;
}

inline long MarkOf(const std::vector<uint8_t>& bgr, int w, int h) {
    if (w <= 0 || h <= 0 || bgr.size() < size_t(w) * h * 3) return -2;
    const std::vector<uint8_t> y = LumaOf(bgr, w, h);
    return mkcard::DecodeFrameMark(y.data(), w, h, w);
}

// Opens the first recording of a kind on a card (built once under `name`) in the
// session.
inline void OpenFirstRecording(CViewerSession& session, const std::string& name, const char* json,
                               uint8_t kind = kKindContinuous) {
    const auto card = CachedCard(name, json);
    ASSERT_FALSE(card.empty());
    PickSource(session.source, card.string());
    ASSERT_EQ(session.BuildLists(AnalyseControl{}), 0);
    session.currentKind = kind;
    session.currentIndex = 0;
    ASSERT_TRUE(session.LoadRecording());
}

// The mark of a picture as the player hands it on (planes converted as the
// session's bitmap would be).
inline long MarkOf(const CPlaybackPicture& picture) {
    std::vector<uint8_t> bgr;
    if (!picture.ToBgr(bgr)) return -3;
    return MarkOf(bgr, picture.Width(), picture.Height());
}

// Two continuous recordings of 1280×640 pictures at 5 frames per second (key
// picture every 10 frames, sound 16 kHz), a track with a fix, and an event
// recording with an impact trigger on the end record of its second segment.
inline const char* kPlaybackCard = R"({
  "model": 30, "cardId": "CARD-1", "deviceId": "K22-0001",
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [20, 20, 20], "rate": 5, "keyInterval": 10,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [120, -50, 1000]},
               {"t": 12, "lat": 35.69, "lon": 139.77, "speed": 42, "heading": 100, "acc": [999, -5, 980]}]}]},
  "event": {"recordings": [
    {"kind": 2, "start": "2024-05-01 11:00:00", "segments": [10, 10], "rate": 5, "keyInterval": 5,
     "events": [{"segment": 1, "record": 0, "at": 2, "trigger": 1}]}]}
})";

} // namespace corvid::test
