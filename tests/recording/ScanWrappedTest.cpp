/*
 * Checks that ScanArea, followed by the finishing step for each entry, lists the recordings of a
 * ring that has wrapped at least once. Each test fills a TestRing through Write, which records
 * where each segment landed in placed. The tests then compare the scanned segment starts with
 * those placements through LiveStarts and ListedStarts, or check fields that the finishing step
 * fills in. The last tests cover event areas and the helpers that produce trigger and period
 * texts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ScanTestRing.h"
#include "recording/AreaScan.h"
#include "recording/EntryFinish.h"
#include "recording/RecordTexts.h"

namespace corvid {
namespace {

using scantest::Recording;
using scantest::TestRing;

// Each entry is finished by the step that matches the area kind, whatever result code ScanArea
// returned. That code is reported only when a pointer is given.
CUnitArray<CKVRecList> ScanList(TestRing& ring, uint8_t kind, uint8_t* result = nullptr) {
    CUnitArray<CKVRecList> list;
    CCardDevice dev = ring.Device();
    uint8_t r = ScanArea(dev, ring.Header(), kind, list);
    if (result) *result = r;
    for (auto& e : list) {
        if (kind == kAreaEvent) FinishEventEntry(dev, e, ring.n);
        else FinishContinuousEntry(dev, e, ring.n);
    }
    return list;
}

// Start sectors of the segments of the newest two passes that no later segment
// has overwritten, in write order.
std::vector<uint32_t> LiveStarts(const TestRing& ring) {
    std::vector<uint32_t> v;
    for (size_t i = 0; i < ring.placed.size(); ++i) {
        bool alive = true;
        // Closed sector ranges overlap when each one starts no later than the other ends. For
        // example, a later [1009, 1012] overwrites [1000, 1009] because they share sector 1009.
        for (size_t j = i + 1; j < ring.placed.size(); ++j)
            if (ring.placed[j].start <= ring.placed[i].end && ring.placed[i].start <= ring.placed[j].end)
                alive = false;
        // With pass at 3, a pass-1 segment fails 1 + 1 >= 3 and is left out even if nothing
        // overlaps it.
        if (alive && ring.placed[i].pass + 1 >= ring.pass) v.push_back(ring.placed[i].start);
    }
    return v;
}

// The segments are flattened in list order, so comparing the result with LiveStarts also checks
// the order of entries and of segments, and catches a segment listed twice.
std::vector<uint32_t> ListedStarts(const CUnitArray<CKVRecList>& list) {
    std::vector<uint32_t> v;
    for (const auto& e : list)
        for (const auto& s : e.segments) v.push_back(s.StartSector());
    return v;
}

TEST(ScanWrapped, ListsWhatTheNewerPassLeftAlive) {
    struct Case { uint8_t n; uint32_t size; int recordings; uint32_t frames; };
    for (Case c : {Case{1, 200, 5, 10}, Case{0, 200, 5, 10}, Case{1, 1000, 150, 3}, Case{0, 1000, 240, 2},
                   Case{1, 6000, 400, 9}}) {
        SCOPED_TRACE(testing::Message() << int(c.n) << " " << c.size << " " << c.recordings);
        // The area spans size sectors, for example 1000 to 1199 for size 200.
        TestRing ring(1000, 1000 + c.size - 1, c.n);
        for (int i = 0; i < c.recordings; ++i) ring.Write({.kind = 1, .segments = {c.frames}});
        ASSERT_GT(ring.pass, 1u);
        // The value 9 cannot pass for success, so a zero can only come from the scan.
        uint8_t result = 9;
        auto list = ScanList(ring, kAreaContinuous, &result);
        EXPECT_EQ(result, 0);
        const auto live = LiveStarts(ring);
        EXPECT_EQ(ListedStarts(list), live);
        // Each recording has one segment, so entries and live segments must match one to one.
        EXPECT_EQ(list.size(), live.size());
        // Entries come out oldest first, and their start times rise even across the wrap.
        for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].startTime, list[i].startTime);
    }
}

TEST(ScanWrapped, JumpsToTheEndOfThePreviousPass) {
    // Pass 1 leaves a whole segment behind pass 2's end; the walk continues at
    // pass 2's end and does not list that remnant of pass 1.
    TestRing ring(1000, 1199, 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i) ring.Write({.kind = 1, .segments = {10}});
        // The first pass writes four short recordings and the second pass three. The fourth one,
        // placed[6], is the remnant.
        for (int i = 0; i < (pass == 0 ? 4 : 3); ++i) ring.Write({.kind = 1, .segments = {3}});
    }
    // This write starts a third pass, which makes every first-pass segment too old for LiveStarts.
    ring.Write({.kind = 1, .segments = {10}});
    ASSERT_EQ(ring.pass, 3u);
    const uint32_t remnant = ring.placed[6].start;
    ASSERT_EQ(ring.placed[6].pass, 1u);
    uint8_t r = 9;
    auto list = ScanList(ring, kAreaContinuous, &r);
    EXPECT_EQ(r, 0);
    const auto listed = ListedStarts(list);
    EXPECT_EQ(listed, LiveStarts(ring));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), remnant), 0);
    EXPECT_EQ(list.size(), 6u);
}

TEST(ScanWrapped, RecordingAcrossTheAreaEndIsOneEntry) {
    for (uint8_t n : {0, 1}) {
        SCOPED_TRACE(int(n));
        TestRing ring(1000, 1199, n);
        for (int i = 0; i < 3; ++i) ring.Write({.kind = 1, .segments = {10}});
        ring.Write({.kind = 1, .segments = {10, 10}});   // the second segment wraps to the start
        ASSERT_EQ(ring.placed.back().start, 1000u);
        auto list = ScanList(ring, kAreaContinuous);
        ASSERT_FALSE(list.empty());
        const auto& last = list.back();
        ASSERT_EQ(last.segments.size(), 2u);
        EXPECT_EQ(last.segments[0].StartSector(), ring.placed[3].start);
        EXPECT_EQ(last.segments[1].StartSector(), 1000u);
        // The wrapped segment continues the recording, so its frames are numbered after the first
        // segment's 10, and the entry totals 20.
        EXPECT_EQ(last.segments[1].firstFrame, 10u);
        EXPECT_EQ(last.totalFrames, 20u);
        EXPECT_EQ(ListedStarts(list), LiveStarts(ring));
    }
}

TEST(ScanWrapped, OldestRecordingWithoutItsFirstSegmentIsStillListed) {
    TestRing ring(1000, 1199, 1);
    ring.Write({.kind = 1, .segments = {10, 10}});    // its first segment will be overwritten
    ring.Write({.kind = 1, .segments = {10, 10}});
    ring.Write({.kind = 1, .segments = {10}});
    auto list = ScanList(ring, kAreaContinuous);
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(list[0].segments.size(), 1u);
    // The entry is kept even though its first segment is gone, and what remains opens with a
    // continuation start record.
    EXPECT_EQ(list[0].segments[0].startRecord.tag.Get(), kTagSegmentStartNext);
}

TEST(ScanWrapped, BadLinksEndTheWalk) {
    {   // The jump to the previous pass leads back into the newest pass: it is not
        // taken, and the previous pass's newest segment is found by bisection instead.
        TestRing ring(1000, 1199, 1);
        for (int i = 0; i < 5; ++i) ring.Write({.kind = 1, .segments = {10}});
        // This sector lies n + 1 sectors past the start of the newest segment.
        const uint32_t first = ring.placed.back().start + ring.n + 1;
        ring.Put32(first, 452, first);
        uint8_t r = 9;
        auto list = ScanList(ring, kAreaContinuous, &r);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ListedStarts(list), LiveStarts(ring));
        // The last listed segment is the one that wrapped to sector 1000, so the bad link costs
        // none of the newer recordings.
        EXPECT_EQ(ListedStarts(list).back(), 1000u);
    }
    {   // Back links that point outside the area or at themselves are not taken.
        TestRing ring(1000, 1199, 1);
        for (int i = 0; i < 5; ++i) ring.Write({.kind = 1, .segments = {10}});
        const uint32_t first = ring.placed.back().start + ring.n + 1;
        // The words at offsets 452 to 468 alternate: an even l writes 0xFFFFFF00 and an odd l
        // writes the sector itself.
        for (int l = 0; l < 5; ++l) ring.Put32(first, 452 + 4 * l, l % 2 ? first : 0xFFFFFF00u);
        uint8_t r = 9;
        auto list = ScanList(ring, kAreaContinuous, &r);
        EXPECT_EQ(r, 0);
        // Only an upper bound is checked: at most four of the five recordings may still be listed.
        EXPECT_LE(list.size(), 4u);
    }
    {   // An end record whose start link points at itself.
        TestRing ring(1000, 1199, 1);
        for (int i = 0; i < 5; ++i) ring.Write({.kind = 1, .segments = {10}});
        for (const auto& p : ring.placed) ring.Put32(p.end, 484, p.end);
        uint8_t r = 9;
        auto list = ScanList(ring, kAreaContinuous, &r);
        EXPECT_EQ(r, 0);
        // The walk ends without an error code, and nothing is listed.
        EXPECT_TRUE(list.empty());
    }
}

TEST(ScanEvent, TwoTriggeringRecordsAndMask) {
    TestRing ring(1000, 1999, 1);
    Recording r{.kind = 2, .segments = {10}};
    r.events = {{.segment = 0, .record = 0, .eventKind = 0x01, .trigger = 0x0001, .flag = 1},
                {.segment = 0, .record = 1, .eventKind = 0x01, .trigger = 0x0002, .flag = 1}};
    ring.Write(r);
    Recording quiet{.kind = 2, .segments = {10}};
    ring.Write(quiet);
    auto list = ScanList(ring, kAreaEvent);
    ASSERT_EQ(list.size(), 2u);
    // The trigger bits are the OR of both records' triggers, 0x0001 | 0x0002.
    EXPECT_EQ(list[0].triggerBits, 0x0003);
    EXPECT_EQ(list[0].triggerText, "衝撃, など");
    EXPECT_EQ(list[0].eventMask, 0x03);
    EXPECT_EQ(list[1].triggerText, "イベント");
    EXPECT_EQ(list[1].eventMask, 0x03);   // no flags: the positions of the records seen
    EXPECT_EQ(list[0].period, 2);
}

TEST(ScanEvent, KindFiveSegmentsJoinNoRecording) {
    TestRing ring(1000, 1999, 1);
    ring.Write({.kind = 2, .segments = {5}});
    ring.Write({.kind = 5, .segments = {5}});
    ring.Write({.kind = 2, .segments = {5, 5}});
    ring.Write({.kind = 5, .segments = {5}});
    auto list = ScanList(ring, kAreaEvent);
    ASSERT_EQ(list.size(), 2u);
    // The kind-5 segments placed[1] and placed[4] are missing. The two-segment kind-2 recording
    // still forms a single entry from placed[2] and placed[3].
    EXPECT_EQ(ListedStarts(list), (std::vector<uint32_t>{ring.placed[0].start, ring.placed[2].start,
                                                         ring.placed[3].start}));
}

TEST(EventTriggerText, FirstRuleThatApplies) {
    struct Case { uint16_t bits; uint8_t kind; unsigned count; const char* text; };
    // The order of the rules matters. 0x0140 contains the 0x0040 bit yet expects its own text.
    // Kind 0x04 with no bits matches bit 0x0010. Count 0 falls through to the text the quiet
    // recording got.
    const Case cases[] = {
        {0x0003, 0x01, 2, "衝撃, など"}, {0x0140, 0x01, 1, "外部トリガ1"}, {0x0002, 0x01, 1, "急発進/急ブレーキ"},
        {0x0004, 0x01, 1, "急ハンドル"}, {0x0008, 0x01, 1, "急旋回"},       {0x0010, 0x01, 1, "ワンタッチ"},
        {0x0200, 0x01, 1, "外部トリガ2"}, {0x0020, 0x01, 1, "急発進"},     {0x0040, 0x01, 1, "急ブレーキ"},
        {0x0080, 0x01, 1, "その他"},     {0x0000, 0x04, 1, "ワンタッチ"},   {0x0000, 0x01, 0, "イベント"},
    };
    for (const Case& c : cases) EXPECT_EQ(EventTriggerText(c.bits, c.kind, c.count), c.text) << c.bits;
}

TEST(PeriodText, SecondsAndMinutes) {
    EXPECT_EQ(PeriodSecondsText(59), "59秒");
    EXPECT_EQ(PeriodSecondsText(60), "1分");
    // Minutes are truncated, so 119 seconds shows as one minute.
    EXPECT_EQ(PeriodSecondsText(119), "1分");
    EXPECT_EQ(PeriodSeconds(100, 0, 1), 0);   // no interval: no division by zero
    EXPECT_EQ(PeriodSeconds(100, 2, 3), 180000);
}

} // namespace
} // namespace corvid
