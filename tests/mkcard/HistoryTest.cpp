// The history area as corvid-mkcard writes it: log records two per sector,
// their back links, first-record sectors and picture slots, the history index
// record, and a ring that wraps.
#include "CardImage.h"
#include "RecordingWalk.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mkcardtest;

namespace {

struct Log {
    uint32_t sector;
    int half;
    const uint8_t* p;
};

// The log records of the history area in ring order from slot `first`, `count` of them.
std::vector<Sector> g_sectors;
std::vector<Log> ReadLogs(const Image& img, uint32_t histStart, uint32_t firstSlot, uint32_t count)
{
    g_sectors.clear();
    g_sectors.reserve(count);
    std::vector<Log> logs;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = firstSlot + i;
        const uint32_t sector = histStart + slot / 2;
        if (g_sectors.empty() || logs.back().sector != sector)
            g_sectors.push_back(img.Read(sector));
        logs.push_back({sector, static_cast<int>(slot % 2), g_sectors.back().data() + (slot % 2) * 256});
    }
    return logs;
}

}  // namespace

TEST(History, LogRecordsLinksFirstSectorsAndPictures)
{
    TempDir dir;
    const char* scenario = R"({"model": 30, "cardId": "C1", "deviceId": "D1", "generation": 9,
      "header": {"historyInterval": 1},
      "continuous": {"firstSequence": 40, "recordings": [{"segments": [20], "rate": 5, "keyInterval": 5, "sound": false}]},
      "history": {"firstSequence": 700, "recordings": [
        {"start": "2024-05-01 08:00:00", "records": 5, "pictures": {"recording": 0, "firstFrame": 2, "step": 4},
         "track": [{"t": 0, "lat": 35.5, "lon": 139.5, "height": 40, "speed": 18, "heading": 90, "acc": [10, 20, 990]}],
         "triggers": [{"record": 3, "bits": 2}]},
        {"start": "2024-05-01 09:00:00", "records": 4, "track": [{"t": 0, "gps": false}]}]}})";
    std::string out;
    ASSERT_EQ(BuildImage(dir, scenario, "card.img", &out), 0) << out;
    Image img(dir / "card.img");
    const Sector header = img.Read(ReadPartition2(img).start);
    const Areas a = ReadAreas(header);
    const WalkedRecording video = WalkRecording(img, a.contStart, 1);
    ASSERT_EQ(video.frames.size(), 20u);

    const std::vector<Log> logs = ReadLogs(img, a.histStart, 0, 9);
    for (size_t i = 0; i < logs.size(); ++i) {
        SCOPED_TRACE(i);
        const uint8_t* p = logs[i].p;
        const bool first = i == 0 || i == 5;
        EXPECT_EQ(U32(p, 0), first ? 0xFFFFE201u : 0xFFFFE202u);
        EXPECT_EQ(U32(p, 252), 0xFFFFE203u);
        EXPECT_EQ(U32(p, 198), 1u);
        EXPECT_EQ(U32(p, 202), 700 + i);
        EXPECT_EQ(U32(p, 206), logs[i < 5 ? 0 : 5].sector);
        EXPECT_EQ(p[210], 9u);
        EXPECT_EQ(U32(p, 178), i > 0 ? logs[i - 1].sector : 0u);
        EXPECT_EQ(U32(p, 182), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 130), "C1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 154), "D1");
    }
    EXPECT_EQ(logs[1].sector, logs[0].sector);   // two records per sector
    EXPECT_EQ(logs[2].sector, logs[0].sector + 1);
    EXPECT_EQ(logs[5].half, 1);                  // the second recording starts in a second half

    // Two pictures per second (historyInterval 1): record 3 is at 08:00:01.
    const uint8_t* r3 = logs[3].p;
    const uint8_t gps[7] = {0xE8, 0x07, 5, 1, 8, 0, 1};
    EXPECT_TRUE(std::equal(gps, gps + 7, r3 + 38));
    const uint8_t local[6] = {24, 5, 1, 8, 0, 1};
    EXPECT_TRUE(std::equal(local, local + 6, r3 + 211));
    EXPECT_EQ(r3[37] & 2, 2);
    EXPECT_EQ(static_cast<int32_t>(U32(r3, 46)), 35.5 * 600000);
    EXPECT_EQ(U32(r3, 54), std::lround(18 / 0.036));
    EXPECT_EQ(U32(r3, 58), 9000000u);
    EXPECT_EQ(U32(r3, 62), 40000u);
    EXPECT_EQ(U16(r3, 166), 2u);
    EXPECT_EQ(static_cast<int16_t>(U16(r3, 176)), 990);
    EXPECT_EQ(logs[6].p[37] & 2, 0);

    // Picture slot 1 names the picture record of frame 2 + 4 r of the continuous recording.
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* p = logs[i].p;
        const WalkedFrame& f = video.frames[2 + 4 * i];
        EXPECT_EQ(U32(p, 10), f.picture);
        EXPECT_EQ(U32(p, 6), f.sequence);
        const Sector named = img.Read(U32(p, 10));
        EXPECT_EQ(U32(named.data(), 0), 0xFFFFD101u);
        EXPECT_EQ(U32(named.data(), 472), U32(p, 6));
        EXPECT_TRUE(std::equal(p + 14, p + 20, named.data() + 9 + 9));   // the picture's time
        EXPECT_EQ(U32(p, 26), 0u);   // slot 2 empty
    }
    EXPECT_EQ(U32(logs[6].p, 10), 0u);   // a recording without pictures
}

TEST(History, IndexRecordAndWrappedRing)
{
    TempDir dir;
    // 10 sectors = 20 slots; slot 0 holds the history index record; 25 records wrap once.
    const char* scenario = R"({"model": 30, "marks": {"history": 2},
      "areas": {"contStart": 1000000, "contEnd": 1000999, "eventStart": 1001000, "eventEnd": 1001999,
                "histStart": 1002000, "histEnd": 1002009},
      "history": {"indexRecord": true, "firstSequence": 1, "recordings": [
        {"records": 12}, {"records": 13}]}})";
    std::string out;
    ASSERT_EQ(BuildImage(dir, scenario, "card.img", &out), 0) << out;
    Image img(dir / "card.img");
    const Sector first = img.Read(1002000);
    EXPECT_EQ(U32(first.data(), 0), 0xFFFFE302u);
    EXPECT_EQ(U32(first.data(), 252), 0xFFFFE303u);
    EXPECT_EQ(U32(first.data(), 4), 4u);   // the newest pass (mark 2 + 1, wrapped once)
    // Slots 1..19 of pass 3 held records 1..19; records 20..25 went to slots 1..6 of pass 4.
    const std::vector<Log> logs = ReadLogs(img, 1002000, 1, 19);
    for (size_t i = 0; i < 19; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* p = logs[i].p;
        const uint32_t seq = i < 6 ? 20 + i : 1 + i;
        EXPECT_EQ(U32(p, 202), seq);
        EXPECT_EQ(U32(p, 198), i < 6 ? 4u : 3u);
    }
    EXPECT_EQ(U32(first.data(), 8), U32(logs[0].p, 202));   // the index record's sequence: its follower's
    // Record 20 (slot 1 of the new pass) links back across the ring's end to record 19 in the last sector.
    EXPECT_EQ(U32(logs[0].p, 178), 1002009u);
    EXPECT_EQ(U32(logs[0].p, 182), logs[19 - 10].sector);   // 10 records back: record 10
    // The second recording began at record 13 (slot 13) and its first-record sector stays there.
    EXPECT_EQ(U32(logs[12].p, 0), 0xFFFFE201u);
    EXPECT_EQ(U32(logs[0].p, 206), logs[12].sector);
    EXPECT_EQ(U32(logs[0].p, 206), 1002006u);
}
