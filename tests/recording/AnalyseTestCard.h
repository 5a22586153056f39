// Analysis fixtures: card images built by corvid-mkcard, analysed through the
// viewer session, and their list rows in a comparable form.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "playback/ViewerSession.h"
#include "recording/Analyse.h"
#include "recording/RecordTexts.h"

namespace corvid::analysetest {

// Area bounds of a small card: continuous and event areas of `video` sectors each
// from sector 1000000, then a history area of `history` sectors.
inline std::string Areas(unsigned video, unsigned history) {
    const unsigned c0 = 1000000, e0 = c0 + video, h0 = e0 + video;
    return "\"areas\": {\"contStart\": " + std::to_string(c0) + ", \"contEnd\": " + std::to_string(e0 - 1) +
           ", \"eventStart\": " + std::to_string(e0) + ", \"eventEnd\": " + std::to_string(h0 - 1) +
           ", \"histStart\": " + std::to_string(h0) + ", \"histEnd\": " + std::to_string(h0 + history - 1) + "}";
}

// A scenario with the common card fields and small areas; `body` holds the
// "continuous", "event", "history", "marks", ... members.
inline std::string Card(const std::string& body, unsigned video = 20000, unsigned history = 200) {
    return "{\"sectors\": 1100000, \"cardId\": \"CARD-A\", \"deviceId\": \"DEV-1\", \"header\": {\"historyInterval\": 0}, " +
           Areas(video, history) + (body.empty() ? "" : ", " + body) + "}";
}

// A video recording of small, silent, quickly encoded frames at 2 per second.
inline std::string Rec(const std::string& start, const std::string& segments, const std::string& extra = "") {
    return "{\"start\": \"2024-05-01 " + start + "\", \"segments\": [" + segments +
           "], \"rate\": 2, \"keyInterval\": 3, \"sound\": false" + (extra.empty() ? "" : ", " + extra) + "}";
}

inline std::string BuildImage(const std::string& json, const std::string& name) {
    std::string err;
    const auto img = test::BuildCard(json, name, &err);
    EXPECT_FALSE(img.empty()) << err;
    return img.string();
}

// One list row with the counts the command-line tool prints beside it.
struct Row {
    std::string no, time, third, deviceId, cardId;
    uint64_t count = 0, segments = 0;
    bool operator==(const Row&) const = default;
};
inline void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.no << " " << r.time << " " << r.third << " " << r.deviceId << " " << r.cardId << " "
        << r.count << "/" << r.segments << "}";
}

inline std::vector<Row> Rows(const CViewerSession& s, uint8_t type) {
    std::vector<Row> v;
    const ListRows& rows = s.Rows(type);
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ListRow& r = rows.rows[i];
        Row row{r.no, r.time, r.periodOrTrigger, r.deviceId, r.cardId};
        if (type == kListHistory) {
            row.count = s.source.history.at(i).RecordCount();
        } else {
            const auto& e = (type == kListEvent ? s.source.event : s.source.continuous).at(i);
            row.count = e.totalFrames;
            row.segments = e.segments.size();
        }
        v.push_back(row);
    }
    return v;
}

inline std::vector<std::string> Times(const CViewerSession& s, uint8_t type) {
    std::vector<std::string> v;
    for (const ListRow& r : s.Rows(type).rows) v.push_back(r.time);
    return v;
}

// Picks and analyses a source, recording the progress positions.
struct Analysed {
    CViewerSession session;
    uint8_t result = 255;
    std::vector<int> progress;
};
inline void AnalysePath(Analysed& a, const std::string& path, std::function<uint8_t()> poll = {}) {
    PickSource(a.session.source, path);
    AnalyseControl c;
    c.poll = std::move(poll);
    c.progress = [&a](int p) { a.progress.push_back(p); };
    a.result = a.session.BuildLists(c);
}

// FNV-1a over the size, the data stretches of a sparse file and their offsets.
inline uint64_t FileHash(const std::string& path) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    auto mix64 = [&](uint64_t v) { for (int i = 0; i < 8; ++i) mix(uint8_t(v >> (8 * i))); };
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd < 0) return 0;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    mix64(uint64_t(size));
    std::vector<uint8_t> buf(1 << 20);
    off_t pos = 0;
    while (pos < size) {
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0) break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        mix64(uint64_t(data));
        for (off_t at = data; at < hole;) {
            const ssize_t got = ::pread(fd, buf.data(), size_t(std::min<off_t>(hole - at, off_t(buf.size()))), at);
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) mix(buf[size_t(i)]);
            at += got;
        }
        pos = hole;
    }
    ::close(fd);
    return h;
}

} // namespace corvid::analysetest
