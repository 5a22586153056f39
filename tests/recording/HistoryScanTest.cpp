// The history scan on card images: rings that have and have not wrapped, the
// history index record, marks, generations and damaged links.
#include <gtest/gtest.h>

#include "HistoryTestCard.h"
#include "record/TimeValue.h"
#include "recording/HistoryTexts.h"

namespace corvid {
namespace {

using histtest::Span;
using histtest::TestCard;

TEST(HistoryScan, NotWrappedListsRecordingsOldestFirstWithTimesPeriodsAndTexts) {
    TestCard card;
    // Two pictures a second (historyInterval 1).
    const std::string json = R"({"model": 30, "cardId": "CARD-7", "deviceId": "DEV-7", "header": {"historyInterval": 1},
      )" + histtest::Areas(1000) + R"(, "history": {"firstSequence": 100, "recordings": [
        {"start": "2024-05-01 08:00:00", "records": 5},
        {"start": "2024-05-01 09:30:00", "records": 4},
        {"start": "2024-05-01 10:00:00", "records": 240}]}})";
    ASSERT_TRUE(histtest::OpenTestCard(json, "hist-plain", card));
    EXPECT_EQ(card.ring.picturesPerSecond, 2);
    CUnitArray<CKVLogList> list;
    ASSERT_EQ(histtest::ScanAndFinish(card, list), 0);
    const std::vector<Span> want{{100, 104, true}, {105, 108, true}, {109, 348, true}};
    EXPECT_EQ(histtest::Spans(list), want);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].startTime, MakeValidTime(2024, 5, 1, 8, 0, 0));
    EXPECT_EQ(list[1].startTime, MakeValidTime(2024, 5, 1, 9, 30, 0));
    EXPECT_EQ(list[2].startTime, MakeValidTime(2024, 5, 1, 10, 0, 0));
    EXPECT_EQ(list[0].RecordCount(), 5u);
    EXPECT_EQ(list[0].period, 2);     // 5 records at 2 a second
    EXPECT_EQ(list[2].period, 120);
    EXPECT_EQ(PeriodText(list[0]), "2秒");
    EXPECT_EQ(PeriodText(list[2]), "2分");
    EXPECT_EQ(DeviceIdText(list[1]), "DEV-7");
    EXPECT_EQ(CardIdText(list[1]), "CARD-7");
    // The newest record's time: 240 records at 2 a second end 119 s after the start.
    EXPECT_EQ(list[2].last.time, MakeValidTime(2024, 5, 1, 10, 1, 59));
}

struct RingCase {
    const char* name;
    unsigned sectors;
    std::string history;       // the "history" object
    std::string extra;         // further scenario fields
    std::vector<Span> want;
};

class HistoryRings : public testing::TestWithParam<RingCase> {};

TEST_P(HistoryRings, ListsTheLiveRecordings) {
    const RingCase& c = GetParam();
    TestCard card;
    const std::string json = R"({"model": 30, "generation": 9, )" + c.extra + histtest::Areas(c.sectors) +
                             R"(, "history": )" + c.history + "}";
    ASSERT_TRUE(histtest::OpenTestCard(json, std::string("hist-") + c.name, card));
    CUnitArray<CKVLogList> list;
    ASSERT_EQ(histtest::ScanAndFinish(card, list), 0);
    EXPECT_EQ(histtest::Spans(list), c.want);
    for (const auto& e : list) {
        EXPECT_EQ(e.first.generation.Get(), 9);
        EXPECT_EQ(e.period, int64_t(e.RecordCount()));   // one picture a second
    }
}

// 10 sectors hold 20 records. Expected spans are worked out from the ring's slots.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryRings,
    testing::Values(
        // Filled to the last sector without wrapping: the newest record is in the area's last sector.
        RingCase{"full", 10, R"({"recordings": [{"records": 8}, {"records": 12}]})", "",
                 {{1, 8, true}, {9, 20, true}}},
        // 25 records in 20 slots: slots 0-4 hold 21-25 (newest pass), 5-19 hold 6-20; the first
        // recording (1-6) keeps only record 6, in the second half of the sector whose first
        // half holds the newest record.
        RingCase{"wrapped", 10, R"({"recordings": [{"records": 6}, {"records": 9}, {"records": 10}]})",
                 R"("marks": {"history": 2}, )", {{6, 6, false}, {7, 15, true}, {16, 25, true}}},
        // Index record in slot 0; 25 records in slots 1-19: 20-25 overwrite 1-6.
        RingCase{"wrapped-index", 10, R"({"indexRecord": true, "recordings": [{"records": 12}, {"records": 13}]})",
                 R"("marks": {"history": 2}, )", {{7, 12, false}, {13, 25, true}}},
        // Index record with pass = mark + 1: not wrapped; the first recording starts in slot 1.
        RingCase{"index", 10, R"({"indexRecord": true, "recordings": [{"records": 3}, {"records": 4}]})", "",
                 {{1, 3, true}, {4, 7, true}}},
        // Written from slot 10 in pass 5 = the mark (deleted), wrapping into pass 6: only
        // records 11-17 (slots 0-6) are alive; recording 6-13 lost its start below the mark.
        RingCase{"mark", 10,
                 R"({"pass": 5, "startOffset": 10, "recordings": [{"records": 5}, {"records": 8}, {"records": 4}]})",
                 R"("marks": {"history": 5}, )", {{11, 13, false}, {14, 17, true}}},
        // Everything deleted: the record at the area start carries the mark's pass.
        RingCase{"deleted", 10, R"({"pass": 3, "recordings": [{"records": 5}]})", R"("marks": {"history": 3}, )", {}},
        // An older generation in the middle ends the walk there.
        RingCase{"generation-middle", 100,
                 R"({"recordings": [{"records": 4}, {"records": 3, "generation": 8}, {"records": 5}]})", "",
                 {{8, 12, true}}},
        // The newest recording of an older generation is not seen.
        RingCase{"generation-newest", 100, R"({"recordings": [{"records": 4}, {"records": 3, "generation": 8}]})",
                 "", {{1, 4, true}}},
        // The first record of another generation: the area holds no history.
        RingCase{"generation-first", 100, R"({"recordings": [{"records": 4, "generation": 8}, {"records": 3}]})",
                 "", {}}),
    [](const testing::TestParamInfo<RingCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == '-') ch = '_';
        return n;
    });

struct DamageCase {
    const char* name;
    std::string damage;
    std::vector<Span> want;
};

class HistoryDamage : public testing::TestWithParam<DamageCase> {};

// Three recordings of 4 records: slots 0-3, 4-7, 8-11 (sectors +0/+1, +2/+3, +4/+5).
TEST_P(HistoryDamage, WalkEndsWithWhatItFound) {
    const DamageCase& c = GetParam();
    TestCard card;
    const std::string json = R"({"model": 30, )" + histtest::Areas(100) +
                             R"(, "history": {"recordings": [{"records": 4}, {"records": 4}, {"records": 4}]},
                             "damage": [)" + c.damage + "]}";
    ASSERT_TRUE(histtest::OpenTestCard(json, std::string("hist-dmg-") + c.name, card));
    CUnitArray<CKVLogList> list;
    ASSERT_EQ(histtest::ScanAndFinish(card, list), 0);
    EXPECT_EQ(histtest::Spans(list), c.want);
}

const std::string kLinkToNewest = std::to_string((histtest::kHistStart + 5) & 0xFF);

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryDamage,
    testing::Values(
        // The third recording's first record links far outside the area.
        DamageCase{"outside", R"({"target": "history", "recording": 2, "frame": 0, "offset": 181, "value": 255})",
                   {{9, 12, true}}},
        // The second recording's first record links forward to the newest sector: a loop.
        DamageCase{"loop",
                   R"({"target": "history", "recording": 1, "frame": 0, "offset": 178, "value": )" + kLinkToNewest + "}",
                   {{5, 8, true}, {9, 12, true}}},
        // The second recording's first record lost its trailer: no start there.
        DamageCase{"start", R"({"target": "history", "recording": 1, "frame": 0, "offset": 252, "value": 0})",
                   {{9, 12, true}}}),
    [](const testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

TEST(HistoryScan, CancelAndRemovalEndTheScan) {
    TestCard card;
    const std::string json = R"({"model": 30, )" + histtest::Areas(1000) +
                             R"(, "history": {"recordings": [{"records": 4}, {"records": 4}, {"records": 4}]}})";
    ASSERT_TRUE(histtest::OpenTestCard(json, "hist-cancel", card));
    for (uint8_t code : {uint8_t(2), uint8_t(4)}) {
        for (int after : {0, 3, 12}) {
            SCOPED_TRACE(testing::Message() << int(code) << " after " << after);
            int polls = 0;
            ScanControl control;
            control.poll = [&]() -> uint8_t { return polls++ >= after ? code : 0; };
            CUnitArray<CKVLogList> list;
            EXPECT_EQ(ScanHistory(card.device, card.ring, control, list), code);
            EXPECT_LT(list.size(), 3u);
        }
    }
    ScanControl never;
    never.poll = [] { return uint8_t(0); };
    CUnitArray<CKVLogList> list;
    EXPECT_EQ(ScanHistory(card.device, card.ring, never, list), 0);
    EXPECT_EQ(list.size(), 3u);
}

TEST(HistoryScan, FindNewestAndOldestLog) {
    TestCard card;
    const std::string json = R"({"model": 30, "marks": {"history": 2}, )" + histtest::Areas(10) +
                             R"(, "history": {"recordings": [{"records": 6}, {"records": 9}, {"records": 10}]}})";
    ASSERT_TRUE(histtest::OpenTestCard(json, "hist-find", card));
    ScanControl control;
    ScanReader reader(card.device, control);
    CLogRecord oldest;
    ASSERT_EQ(FindOldestLog(reader, card.ring, oldest), 0);
    // Record 7, the first half of sector 3: the descent over sector links ends there.
    EXPECT_EQ(oldest.recordSequence.Get(), 7u);
    EXPECT_EQ(oldest.sector, histtest::kHistStart + 3);
    // Newest of the pass after the mark: pass 3 is the older pass here; a mark of 3
    // leaves pass 4 (records 21-25 in slots 0-4).
    HistoryRing ring = card.ring;
    ring.mark = 3;
    CLogRecord newest;
    ASSERT_EQ(FindNewestLog(reader, ring, newest), 0);
    EXPECT_EQ(newest.recordSequence.Get(), 25u);
    ring.mark = 7;
    EXPECT_EQ(FindNewestLog(reader, ring, newest), 1);
}

} // namespace
} // namespace corvid
