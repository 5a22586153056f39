/*
 * Runs ScanArea over rings written by TestRing and finishes each listed entry as the area kind
 * asks. The tests cover the oldest-first listing with times and periods, segments joined into one
 * recording, and empty or deleted areas. They also cover the deletion mark across a restarted pass
 * and walks cut by an older generation, a changed identity or damage. The rest check an unclosed
 * newest segment, the parking-mode period text and the poll codes that stop the scan.
 */
#include <gtest/gtest.h>

#include "ScanTestRing.h"
#include "recording/AreaScan.h"
#include "recording/EntryFinish.h"
#include "recording/RecordTexts.h"
#include "recording/RecordedData.h"

namespace corvid {
namespace {

using scantest::Recording;
using scantest::TestRing;

struct ScanOut {
    uint8_t result = 0;
    CUnitArray<CKVRecList> list;
};

// Scans the ring's area as the given kind, then finishes each entry with the event or continuous
// finisher, passing the ring's n so the finisher matches the layout the ring wrote.
ScanOut Scan(TestRing& ring, uint8_t kind, const ScanControl& control = {}) {
    ScanOut out;
    CCardDevice dev = ring.Device();
    out.result = ScanArea(dev, ring.Header(), kind, out.list, control);
    for (auto& e : out.list) {
        if (kind == kAreaEvent) FinishEventEntry(dev, e, ring.n);
        else FinishContinuousEntry(dev, e, ring.n);
    }
    return out;
}

// Start sectors of an entry's segments, compared with the ring's placed segments.
std::vector<uint32_t> SegmentStarts(const CKVRecList& e) {
    std::vector<uint32_t> v;
    for (const auto& s : e.segments) v.push_back(s.StartSector());
    return v;
}

TEST(ScanArea, NotWrappedListsEveryRecordingOldestFirstWithTimesAndPeriod) {
    // Both n values, so layouts with one and with two index records on each side list the same.
    for (uint8_t n : {0, 1}) {
        SCOPED_TRACE(int(n));
        TestRing ring(1000, 1999, n);
        Recording r1{.kind = 1, .segments = {10}, .rate = 5};
        Recording r2{.kind = 1, .segments = {7}, .rate = 5};
        // r3 does not fit this ring: 600 frames take 2 + 2n + 2400 sectors, more than the 1000 of
        // 1000..1999, so it goes into the larger ring below.
        Recording r3{.kind = 1, .segments = {600}, .rate = 2, .unit = 2};   // 2 frames a minute
        TimeValue t1 = ring.Write(r1), t2 = ring.Write(r2);
        TestRing big(1000, 9999, n);
        // Each Write moves the ring's base time forward by an hour.
        ASSERT_EQ(t1 + 3600, t2);
        auto out = Scan(ring, kAreaContinuous);
        ASSERT_EQ(out.result, 0);
        ASSERT_EQ(out.list.size(), 2u);
        EXPECT_EQ(out.list[0].startTime, t1);
        // The end time is the last frame's time: frame 9 at 5 frames a second is 9 / 5 = 1 second
        // in.
        EXPECT_EQ(out.list[0].endTime, t1 + 9 / 5);
        EXPECT_EQ(out.list[1].startTime, t2);
        EXPECT_EQ(out.list[0].totalFrames, 10u);
        // The period is the recording's whole length: 10 frames at 5 a second is 2 seconds.
        EXPECT_EQ(out.list[0].period, 10 / 5);
        EXPECT_EQ(out.list[0].intervalValue, 5);
        EXPECT_EQ(out.list[0].intervalUnit, 1);
        EXPECT_EQ(SegmentStarts(out.list[0]), std::vector<uint32_t>{ring.placed[0].start});
        EXPECT_EQ(DeviceIdText(out.list[0]), "DEV-1");
        EXPECT_EQ(CardIdText(out.list[0]), "CARD-1");
        EXPECT_EQ(PeriodText(out.list[0], kListContinuous), "2秒");

        big.Write(r3);
        auto bigOut = Scan(big, kAreaContinuous);
        ASSERT_EQ(bigOut.list.size(), 1u);
        // Two frames a minute is 30 seconds a frame, so 600 frames give 18000 seconds, shown as
        // 300 minutes.
        EXPECT_EQ(bigOut.list[0].period, 600 * 60 / 2);
        EXPECT_EQ(PeriodText(bigOut.list[0], kListContinuous), "300分");
    }
}

TEST(ScanArea, ThreeSegmentsAreOneRecordingWithRunningFirstFrames) {
    TestRing ring(1000, 1999, 1);
    ring.Write({.kind = 1, .segments = {4}});
    // Written after a one-segment recording, so its segments are placed[1] to placed[3].
    ring.Write({.kind = 1, .segments = {6, 9, 5}});
    auto out = Scan(ring, kAreaContinuous);
    ASSERT_EQ(out.result, 0);
    ASSERT_EQ(out.list.size(), 2u);
    const auto& e = out.list[1];
    ASSERT_EQ(e.segments.size(), 3u);
    EXPECT_EQ(e.segments[0].startRecord.tag.Get(), kTagSegmentStart);
    EXPECT_EQ(e.segments[1].startRecord.tag.Get(), kTagSegmentStartNext);
    EXPECT_EQ(e.segments[0].firstFrame, 0u);
    EXPECT_EQ(e.segments[1].firstFrame, 6u);
    // First frames run on from the earlier segments: 0, then 6, then 6 + 9 = 15.
    EXPECT_EQ(e.segments[2].firstFrame, 15u);
    EXPECT_EQ(e.totalFrames, 20u);
    EXPECT_EQ(SegmentStarts(e), (std::vector<uint32_t>{ring.placed[1].start, ring.placed[2].start, ring.placed[3].start}));
    // The end record carries the times of the segment's first and last frames.
    EXPECT_EQ(e.segments[1].endRecord.firstTime.ToTime(), e.startTime + 6 / 5);
    // Frame 19 at 5 frames a second is 3 seconds after the start.
    EXPECT_EQ(e.endTime, e.startTime + 19 / 5);
}

TEST(ScanArea, EmptyAreas) {
    {   // Nothing written.
        TestRing ring(1000, 1999, 1);
        auto out = Scan(ring, kAreaContinuous);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.list.empty());
    }
    {   // The first record is of an older generation.
        TestRing ring(1000, 1999, 1);
        // Generation 6 against the ring's 7: the newer record after it is not listed either.
        ring.Write({.kind = 1, .segments = {5}, .generation = 6});
        ring.Write({.kind = 1, .segments = {5}});
        auto out = Scan(ring, kAreaContinuous);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.list.empty());
    }
    {   // Everything deleted: the first record's pass equals the mark.
        TestRing ring(1000, 1999, 1);
        ring.Write({.kind = 1, .segments = {5}});
        // The records carry pass 1, one above the old mark 0, so raising the mark to 1 deletes
        // them all.
        ring.mark = 1;
        auto out = Scan(ring, kAreaContinuous);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.list.empty());
    }
    {   // Event recordings in the continuous area are not continuous recordings.
        TestRing ring(1000, 1999, 1);
        ring.Write({.kind = 2, .segments = {5}});
        auto out = Scan(ring, kAreaContinuous);
        EXPECT_EQ(out.result, 0);
        EXPECT_TRUE(out.list.empty());
    }
}

TEST(ScanArea, MarkHidesTheOlderPass) {
    TestRing ring(1000, 1999, 1);
    // With n 1 each recording takes 2 + 2 + 32 = 36 sectors, filling 1000 to 1179.
    for (int i = 0; i < 5; ++i) ring.Write({.kind = 1, .segments = {8}});
    // Deleted (mark 1); the recorder starts again from the area start with pass 2.
    ring.mark = 1;
    ring.RestartPass(2);
    // The 3-frame and 4-frame recordings take 1000..1015 and 1016..1035; the pass-1 records left
    // beyond them are under the mark and are not listed.
    ring.Write({.kind = 1, .segments = {3}});
    TimeValue newest = ring.Write({.kind = 1, .segments = {4}});
    auto out = Scan(ring, kAreaContinuous);
    ASSERT_EQ(out.result, 0);
    ASSERT_EQ(out.list.size(), 2u);
    EXPECT_EQ(out.list[0].totalFrames, 3u);
    EXPECT_EQ(out.list[1].startTime, newest);
    EXPECT_EQ(NewestPassNumbers(out.list, {}, 0).continuous, 2u);
}

TEST(ScanArea, OldGenerationSegmentEndsTheWalk) {
    TestRing ring(1000, 1999, 1);
    ring.Write({.kind = 1, .segments = {5}});
    // Only the two recordings written after this one are listed, starting with placed[2].
    ring.Write({.kind = 1, .segments = {5}, .generation = 6});
    ring.Write({.kind = 1, .segments = {5}});
    ring.Write({.kind = 1, .segments = {5}});
    auto out = Scan(ring, kAreaContinuous);
    ASSERT_EQ(out.result, 0);
    ASSERT_EQ(out.list.size(), 2u);
    EXPECT_EQ(out.list[0].segments[0].StartSector(), ring.placed[2].start);
}

TEST(ScanArea, IdentityMismatchEndsTheWalkAndDropsTheOpenRecording) {
    TestRing ring(1000, 1999, 1);
    ring.Write({.kind = 1, .segments = {5}});
    ring.Write({.kind = 1, .segments = {5, 5}});
    // Changes the identity at offset 4 of the second recording's first start record; the scan then
    // lists nothing, not even the intact first recording.
    ring.Put32(ring.placed[1].start, 4, 4242);   // first segment's start record
    auto out = Scan(ring, kAreaContinuous);
    ASSERT_EQ(out.result, 0);
    EXPECT_TRUE(out.list.empty());
}

TEST(ScanArea, ParkingModeIsNamedInThePeriod) {
    TestRing ring(1000, 2999, 1);
    // 300 frames at 1 a second is 5 minutes; the area has 2000 sectors because the segment needs
    // 1204.
    ring.Write({.kind = 4, .segments = {300}, .rate = 1});
    auto out = Scan(ring, kAreaContinuous);
    ASSERT_EQ(out.list.size(), 1u);
    EXPECT_EQ(PeriodText(out.list[0], kListContinuous), "5分 (駐車モード)");
    EXPECT_EQ(PeriodText(out.list[0], kListEvent), "5分");
    // A list type other than the continuous and event ones gives a single space.
    EXPECT_EQ(PeriodText(out.list[0], 3), " ");
}

TEST(ScanArea, DamagedNotWrappedAreaFails) {
    TestRing ring(1000, 1999, 1);
    ring.Write({.kind = 1, .segments = {5}});
    // Zeroes the tag of each picture record; with no picture record left, the unwrapped area fails
    // with 1.
    for (uint32_t s : ring.written) ring.Put32(s, 0, 0);   // no picture record left
    auto out = Scan(ring, kAreaContinuous);
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.list.empty());
}

TEST(ScanArea, UnclosedNewestSegmentKeepsTheClosedOnes) {
    TestRing ring(1000, 1999, 1);
    ring.Write({.kind = 1, .segments = {5}});
    ring.Write({.kind = 1, .segments = {5}});
    // The recorder stopped while writing the last segment: no end records.
    const auto last = ring.placed.back();
    // With n 1 this zeroes E - 1 and E, every trailing index record of the last segment.
    for (uint32_t x = last.end - ring.n; x <= last.end; ++x) ring.Put32(x, 0, 0);
    auto out = Scan(ring, kAreaContinuous);
    ASSERT_EQ(out.result, 0);
    ASSERT_EQ(out.list.size(), 1u);
    EXPECT_EQ(out.list[0].segments[0].StartSector(), ring.placed[0].start);
}

TEST(ScanArea, CancelAndRemovalStopTheScan) {
    for (uint8_t code : {uint8_t(2), uint8_t(4)}) {
        for (bool wrapped : {false, true}) {
            TestRing ring(1000, 1199, 1);
            // This ring has 200 sectors and each recording takes 44, so four fit up to 1175; with
            // six, the fifth and sixth wrap to 1000 and 1044 with pass 2.
            for (int i = 0; i < (wrapped ? 6 : 3); ++i) ring.Write({.kind = 1, .segments = {10}});
            int calls = 0;
            ScanControl c;
            // The fourth poll and each later one return the code; more than three calls shows that
            // the scan polled before it stopped.
            c.poll = [&] { return ++calls > 3 ? code : uint8_t(0); };
            auto out = Scan(ring, kAreaContinuous, c);
            EXPECT_EQ(out.result, code);
            EXPECT_GT(calls, 3);
        }
    }
}

} // namespace
} // namespace corvid
