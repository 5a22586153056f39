// Hostile values in the records a scan starts from: the first and the newest
// index and frame records of large areas. Whatever one field holds, the scan
// lists the undamaged list or a part of it, says so when it left something out,
// and reads no more than a small multiple of what the undamaged card needs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "AnalyseTestCard.h"
#include "recording/Analyse.h"

namespace corvid {
namespace {

using namespace analysetest;

// Large areas (two million sectors each), so that a walk that steps through an
// area sector by sector shows in the count of sectors read.
std::string BigCard(const std::string& continuous, const std::string& event) {
    return "{\"sectors\": 6000000, \"cardId\": \"CARD-A\", \"deviceId\": \"DEV-1\", "
           "\"header\": {\"historyInterval\": 0}, "
           "\"areas\": {\"contStart\": 1000000, \"contEnd\": 2999999, \"eventStart\": 3000000, "
           "\"eventEnd\": 4999999, \"histStart\": 5000000, \"histEnd\": 5000999}, "
           "\"continuous\": " + continuous + ", \"event\": " + event + "}";
}

std::string Recordings(int count, const std::string& extra = "") {
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int t = i * 20;
        char start[16];
        std::snprintf(start, sizeof start, "10:%02d:%02d", t / 60, t % 60);
        s += (i ? ", " : "") + Rec(start, i % 2 ? "4, 4" : "5", extra);
    }
    return s;
}

struct Seg {
    uint32_t start, end;
    bool operator==(const Seg&) const = default;
};
using Entry = std::vector<Seg>;

std::vector<Entry> Entries(const CUnitArray<CKVRecList>& list) {
    std::vector<Entry> v;
    for (const auto& e : list) {
        Entry x;
        for (const auto& s : e.segments) x.push_back({s.StartSector(), s.EndSector()});
        v.push_back(x);
    }
    return v;
}

// Whether every listed recording is a run of consecutive segments of one clean
// recording, and the recordings keep the clean order.
bool IsPartOf(const std::vector<Entry>& got, const std::vector<Entry>& clean) {
    size_t from = 0;
    for (const Entry& e : got) {
        if (e.empty()) return false;
        bool found = false;
        for (size_t i = from; i < clean.size() && !found; ++i) {
            const Entry& c = clean[i];
            auto it = std::search(c.begin(), c.end(), e.begin(), e.end());
            if (it != c.end()) {
                found = true;
                from = i + 1;
            }
        }
        if (!found) return false;
    }
    return true;
}

std::string Describe(const std::vector<Entry>& list) {
    std::string s;
    for (const Entry& e : list) {
        s += "[";
        for (const Seg& g : e) s += " " + std::to_string(g.start) + "-" + std::to_string(g.end);
        s += " ]";
    }
    return s;
}

struct Patch {
    std::string what;
    uint64_t sector;
    size_t offset, width;
    uint32_t value;
};

class ImagePatch {
public:
    ImagePatch(const std::string& path, uint64_t pos, const std::vector<uint8_t>& bytes) : pos_(pos) {
        fd_ = ::open(path.c_str(), O_RDWR);
        EXPECT_GE(fd_, 0);
        old_.resize(bytes.size());
        EXPECT_EQ(::pread(fd_, old_.data(), old_.size(), off_t(pos)), ssize_t(old_.size()));
        EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), off_t(pos)), ssize_t(bytes.size()));
    }
    ~ImagePatch() {
        EXPECT_EQ(::pwrite(fd_, old_.data(), old_.size(), off_t(pos_)), ssize_t(old_.size()));
        ::close(fd_);
    }
    std::vector<uint8_t> old_;

private:
    int fd_ = -1;
    uint64_t pos_;
};

uint32_t ReadU32(const std::string& path, uint64_t pos, size_t width) {
    std::array<uint8_t, 4> b{};
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, b.data(), width, off_t(pos)), ssize_t(width));
    ::close(fd);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

struct Outcome {
    uint8_t result = 255;
    std::vector<Entry> continuous, event;
    uint64_t sectorsRead = 0;
    AnalysisWarnings warnings;
};

Outcome AnalyseOnce(const std::string& image) {
    CRecordSource src;
    PickSource(src, image);
    Outcome o;
    o.result = Analyse(src);
    o.continuous = Entries(src.continuous);
    o.event = Entries(src.event);
    o.sectorsRead = src.sectorsRead;
    o.warnings = src.warnings;
    return o;
}

// The fields of an index record and of a frame record (picture, sound or closing
// sector), as offset and width.
const std::vector<std::pair<size_t, size_t>> kIndexFields = {
    {0, 4}, {4, 4}, {8, 4}, {12, 1}, {160, 1}, {484, 4}, {488, 4}, {508, 4}};
const std::vector<std::pair<size_t, size_t>> kFrameFields = {
    {0, 4},   {4, 4},   {8, 1},   {17, 1},  {432, 4}, {436, 4}, {440, 4}, {452, 4},
    {456, 4}, {460, 4}, {464, 4}, {468, 4}, {472, 4}, {476, 4}, {512, 4}};

// The records a scan of the list starts from: the first segment's start and end
// records and first frame, the newest segment's end record and last frame.
std::vector<Patch> PatchesOf(const std::string& image, const std::string& area, const std::vector<Entry>& list,
                             unsigned n) {
    std::vector<Patch> v;
    if (list.empty()) return v;
    const Seg first = list.front().front(), newest = list.back().back();
    const uint64_t closing = newest.end - n - 1;
    // The picture record of the last frame: its chunk ends at the closing sector.
    const uint64_t soundRecord = closing - 1;
    const uint32_t chunk = ReadU32(image, soundRecord * 512 + 432, 4);
    const uint64_t lastPicture = closing + 1 - chunk;
    struct Rec { std::string name; uint64_t sector; bool frame; };
    const std::vector<Rec> recs = {{"first start", first.start, false},
                                   {"first end", first.end, false},
                                   {"first picture", first.start + n + 1, true},
                                   {"newest end", newest.end, false},
                                   {"newest picture", lastPicture, true},
                                   {"newest sound", soundRecord, true}};
    for (const Rec& r : recs) {
        for (auto [offset, width] : r.frame ? kFrameFields : kIndexFields) {
            const uint32_t orig = ReadU32(image, r.sector * 512 + offset, width);
            const uint32_t mask = width == 1 ? 0xFFu : 0xFFFFFFFFu;
            std::vector<uint32_t> values;
            for (uint32_t value : {0u, mask, (orig + 1) & mask, 2u})
                if (value != orig && std::find(values.begin(), values.end(), value) == values.end())
                    values.push_back(value);
            for (uint32_t value : values) {
                v.push_back({area + " " + r.name + " +" + std::to_string(offset) + " = " + std::to_string(value),
                             r.sector, offset, width, value});
            }
        }
    }
    return v;
}

void CheckHostileFields(const std::string& image, bool event) {
    const Outcome clean = AnalyseOnce(image);
    ASSERT_EQ(clean.result, 0);
    ASSERT_TRUE(clean.warnings.empty()) << clean.warnings.front().Text();
    ASSERT_FALSE(clean.continuous.empty());
    const std::vector<Entry>& cleanList = event ? clean.event : clean.continuous;
    ASSERT_FALSE(cleanList.empty());
    const uint64_t budget = 4 * clean.sectorsRead + 2048;

    for (const Patch& p : PatchesOf(image, event ? "event" : "continuous", cleanList, 1)) {
        SCOPED_TRACE(p.what);
        std::vector<uint8_t> bytes(p.width);
        for (size_t i = 0; i < p.width; ++i) bytes[i] = uint8_t(p.value >> (8 * i));
        ImagePatch patch(image, p.sector * 512 + p.offset, bytes);
        const Outcome got = AnalyseOnce(image);
        EXPECT_LE(got.sectorsRead, budget);
        if (got.result != 0) {
            EXPECT_EQ(got.result, 1);
            EXPECT_FALSE(got.warnings.empty());
            continue;
        }
        const std::vector<Entry>& list = event ? got.event : got.continuous;
        const std::vector<Entry>& other = event ? got.continuous : got.event;
        EXPECT_EQ(other, event ? clean.continuous : clean.event);
        EXPECT_TRUE(IsPartOf(list, cleanList)) << Describe(list) << "\nclean:\n" << Describe(cleanList);
        if (list != cleanList) EXPECT_FALSE(got.warnings.empty()) << "left out without a word";
    }
}

TEST(DamagedArea, HostileFieldsOfAnAreaThatHasNotWrapped) {
    const std::string image =
        BuildImage(BigCard("{\"recordings\": [" + Recordings(6) + "]}", "{\"recordings\": [" +
                                                                            Recordings(4, "\"kind\": 2") + "]}"),
                   "damaged-plain");
    CheckHostileFields(image, false);
    CheckHostileFields(image, true);
}

TEST(DamagedArea, HostileFieldsOfAWrappedArea) {
    // The oldest recordings start 3000 sectors before the area's end (a few
    // recordings' worth), so that the newer ones wrap to its start.
    const std::string image = BuildImage(
        BigCard("{\"startOffset\": 1997000, \"recordings\": [" + Recordings(10) + "]}", "{\"recordings\": []}"),
        "damaged-wrapped");
    const Outcome clean = AnalyseOnce(image);
    ASSERT_FALSE(clean.continuous.empty());
    ASSERT_EQ(clean.continuous.front().front().start >= 2997000u, true) << "the card did not come out wrapped";
    bool atAreaStart = false;
    for (const Entry& e : clean.continuous)
        for (const Seg& g : e) atAreaStart |= g.start == 1000000u;
    ASSERT_TRUE(atAreaStart) << "the card did not come out wrapped";
    CheckHostileFields(image, false);
}

TEST(DamagedArea, PeriodContradictedByTheFrameTimesIsRefused) {
    // The end record's interval unit set to 3 (per hour): 2 frames per hour would
    // make the five frames at 2 per second a recording of 9000 s.
    const std::string body = "\"continuous\": {\"recordings\": [" + Rec("10:00:00", "5") + ", " + Rec("10:10:00", "5") +
                             "]}, \"damage\": [{\"target\": \"continuous\", \"recording\": 0, \"record\": \"end\", "
                             "\"segment\": 0, \"offset\": 16, \"value\": 3}]";
    CRecordSource src;
    PickSource(src, BuildImage(Card(body), "damaged-period"));
    ASSERT_EQ(Analyse(src), 0);
    ASSERT_EQ(src.continuous.size(), 2u);
    // Five frames at 2 per second: 2 s, as the undamaged second recording says.
    EXPECT_EQ(src.continuous[1].period, 2);
    EXPECT_EQ(src.continuous[0].period, src.continuous[1].period);
    ASSERT_EQ(src.warnings.size(), 1u);
    EXPECT_EQ(src.warnings[0].where, "continuous");
}

TEST(DamagedArea, HistorySequenceBeyondTheAreaIsRefused) {
    // The newest log record's sequence set to 0xFFFFFFFF.
    const std::string json = "{\"sectors\": 1100000, \"cardId\": \"CARD-A\", \"deviceId\": \"DEV-1\", "
                             "\"header\": {\"historyInterval\": 0}, " + Areas(20000, 200) +
                             ", \"history\": {\"recordings\": [{\"start\": \"2024-05-01 10:00:00\", \"records\": 20}, "
                             "{\"start\": \"2024-05-01 11:00:00\", \"records\": 20}]}, \"damage\": ["
                             "{\"target\": \"history\", \"recording\": 1, \"frame\": 19, \"offset\": 202, \"value\": 255}, "
                             "{\"target\": \"history\", \"recording\": 1, \"frame\": 19, \"offset\": 203, \"value\": 255}, "
                             "{\"target\": \"history\", \"recording\": 1, \"frame\": 19, \"offset\": 204, \"value\": 255}, "
                             "{\"target\": \"history\", \"recording\": 1, \"frame\": 19, \"offset\": 205, \"value\": 255}]}";
    CRecordSource src;
    PickSource(src, BuildImage(json, "damaged-history"));
    ASSERT_EQ(Analyse(src), 0);
    for (const CKVLogList& e : src.history) EXPECT_LE(e.RecordCount(), 400u);   // two per sector of the area
    ASSERT_FALSE(src.warnings.empty());
    EXPECT_EQ(src.warnings.front().where, "history");
}

} // namespace
} // namespace corvid
