// Cards for the movie and KML job tests, built once per test program with
// corvid-mkcard, and helpers that open a recording and read AVI files back.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "playback/ViewerSession.h"
#include "record/ByteReader.h"

namespace corvid::test {

// Recording 0: 20 frames at 5 per second with 8 kHz sound and a GPS track;
// recording 1: 10 frames without sound or fix; recording 2: 26 frames, all with a fix.
inline const char* kExportCard = R"({
  "model": 30, "cardId": "CARD-9", "deviceId": "K22-0009",
  "continuous": {"recordings": [
    {"start": "2024-05-05 10:00:00", "segments": [10, 10], "rate": 5, "keyInterval": 5, "sampleRate": 8000,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [120, -50, 1000]},
               {"t": 4, "lat": 35.69, "lon": 139.77, "speed": 42, "heading": 100, "acc": [999, -5, 980]}]},
    {"start": "2024-05-05 11:00:00", "segments": [10], "rate": 5, "keyInterval": 5, "sound": false},
    {"start": "2024-05-05 12:00:00", "segments": [13, 13], "rate": 5, "keyInterval": 13, "sound": false,
     "track": [{"t": 0, "lat": 35.0, "lon": 135.0, "speed": 10, "heading": 45},
               {"t": 6, "lat": 35.01, "lon": 135.02, "speed": 20, "heading": 50}]}]}
})";

inline std::filesystem::path ExportCardImage() {
    static std::filesystem::path path;
    if (path.empty()) {
        std::string err;
        path = BuildCard(kExportCard, "export-jobs", &err);
        EXPECT_FALSE(path.empty()) << err;
    }
    return path;
}

// Opens continuous recording `index` of the export card.
inline bool OpenExportRecording(CViewerSession& session, uint16_t index) {
    PickSource(session.source, ExportCardImage().string());
    if (session.BuildLists(AnalyseControl{}) != 0) return false;
    session.currentKind = kKindContinuous;
    session.currentIndex = index;
    return session.LoadRecording();
}

inline std::filesystem::path FreshDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("corvid-export-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One chunk of an AVI file as its index names it.
struct AviChunk {
    std::string fourcc;
    uint32_t offset = 0; // file position of the chunk header
    uint32_t size = 0;
};

// The index of an AVI file written by the movie job (empty when it cannot be found).
inline std::vector<AviChunk> AviIndex(const std::vector<uint8_t>& b) {
    std::vector<AviChunk> out;
    if (b.size() < 2060) return out;
    ByteReader r(b);
    const size_t idx = 2056 + size_t(r.u32At(2052));
    if (idx + 8 > b.size() || std::string(reinterpret_cast<const char*>(&b[idx]), 4) != "idx1") return out;
    const uint32_t n = r.u32At(idx + 4) / 16;
    for (uint32_t i = 0; i < n && idx + 8 + 16 * (i + 1) <= b.size(); ++i) {
        const size_t e = idx + 8 + 16 * i;
        out.push_back({std::string(reinterpret_cast<const char*>(&b[e]), 4), r.u32At(e + 8) + 2056, r.u32At(e + 12)});
    }
    return out;
}

} // namespace corvid::test
