// Log record parsing: validity, start records, the time rule, finishing an entry.
#include <gtest/gtest.h>

#include <array>

#include "record/ByteReader.h"
#include "record/TimeValue.h"
#include "recording/HistoryScan.h"
#include "recording/LogRecord.h"

namespace corvid {
namespace {

// Builds one log sector with the tag at offset 0, kLogTrailer at 252, the first-record sector
// number at 206 and the status byte at 37. The two times at 38 and 211 are written only when
// requested, and all other bytes are zero.
std::array<uint8_t, 512> LogSector(uint32_t tag, uint32_t firstSector, uint8_t gps, bool goodGps, bool goodLocal) {
    std::array<uint8_t, 512> s{};
    ByteWriter w(s, 0);
    w.u32(tag);
    ByteWriter(s, 252).u32(kLogTrailer);
    ByteWriter(s, 206).u32(firstSector);
    s[37] = gps;
    if (goodGps) {   // 2024-05-02 11:12:13
        const uint8_t t[7] = {0xE8, 0x07, 5, 2, 11, 12, 13};
        std::copy(t, t + 7, s.begin() + 38);
    }
    if (goodLocal) {   // 2024-05-01 08:00:01
        const uint8_t t[6] = {24, 5, 1, 8, 0, 1};
        std::copy(t, t + 6, s.begin() + 211);
    }
    return s;
}

TEST(HistoryLogRecord, ValidityAndStartRecords) {
    CLogRecord r;
    auto s = LogSector(kTagLogFirst, 77, 0, true, true);
    // ParseHalf takes the sector the bytes were read from; a first-tagged record counts as a start
    // only when that equals the sector stored at 206.
    EXPECT_TRUE(r.ParseHalf(s, 77, 0));
    EXPECT_TRUE(IsStartRecord(r));
    EXPECT_TRUE(r.ParseHalf(s, 78, 0));
    EXPECT_FALSE(IsStartRecord(r));   // read elsewhere than its first-record sector
    EXPECT_FALSE(IsValidRecord(r));
    s = LogSector(kTagLogNext, 5, 0, true, true);
    EXPECT_TRUE(r.ParseHalf(s, 78, 0));
    EXPECT_TRUE(IsValidRecord(r));
    // The second half of this sector is all zeros.
    EXPECT_FALSE(r.ParseHalf(s, 78, 1));   // an empty second half
    ByteWriter(s, 252).u32(0);
    // Without the trailer value at 252, the half does not parse.
    EXPECT_FALSE(r.ParseHalf(s, 78, 0));
    r.Reset();
    EXPECT_EQ(r.sector, kNoLogSector);
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.Parse(std::span<const uint8_t>(s).first(100), 3));   // too short
}

TEST(HistoryLogRecord, TimeFromGpsOrLocalClock) {
    const TimeValue gps = MakeValidTime(2024, 5, 2, 11, 12, 13), local = MakeValidTime(2024, 5, 1, 8, 0, 1);
    struct Case { uint8_t status; bool goodGps, goodLocal; TimeValue want; };
    // Status 2 prefers the GPS time and falls back to the local clock. Status 0 prefers the local
    // clock and falls back to GPS. Neither valid gives kNullTime.
    for (const Case& c : {Case{2, true, true, gps}, Case{2, false, true, local}, Case{0, true, true, local},
                          Case{0, true, false, gps}, Case{0, false, false, kNullTime}}) {
        SCOPED_TRACE(testing::Message() << int(c.status) << c.goodGps << c.goodLocal);
        CLogRecord r;
        r.ParseHalf(LogSector(kTagLogNext, 1, c.status, c.goodGps, c.goodLocal), 1, 0);
        EXPECT_EQ(r.time, c.want);
    }
}

TEST(HistoryLogRecord, FinishGivesStartTimeAndPeriod) {
    CKVLogList e;
    e.first.ParseHalf(LogSector(kTagLogFirst, 1, 2, true, true), 1, 0);
    e.first.recordSequence.Set(100);
    // Sequences 100 to 219 make 120 records, which at 2 pictures a second is a period of 60.
    e.last.recordSequence.Set(219);
    e.picturesPerSecond = 2;
    EXPECT_EQ(FinishHistoryEntry(e, {}), 0);
    EXPECT_EQ(e.period, 60);
    EXPECT_EQ(e.startTime, MakeValidTime(2024, 5, 2, 11, 12, 13));
    ScanControl removed;
    // A poll that returns nonzero makes FinishHistoryEntry return that same code.
    removed.poll = [] { return uint8_t(4); };
    EXPECT_EQ(FinishHistoryEntry(e, removed), 4);
}

TEST(HistoryLogRecord, PicturesPerSecondFromTheHeader) {
    CCardHeader h;
    // Unit 0 with interval 4 gives 5 pictures a second, while unit 1 with the same interval gives
    // 1.
    h.historyIntervalUnit.Set(0);
    h.historyInterval.Set(4);
    EXPECT_EQ(HistoryPicturesPerSecond(h), 5);
    h.historyIntervalUnit.Set(1);
    EXPECT_EQ(HistoryPicturesPerSecond(h), 1);
}

} // namespace
} // namespace corvid
