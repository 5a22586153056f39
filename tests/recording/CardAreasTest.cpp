/*
 * Checks three header calculations. HistoryClass maps the history area's record count, which the
 * interval can halve, to a class number. ComputeAreas places the history area at the card's end
 * and splits the space below it between the continuous and event areas by record mode. The
 * generation helpers mark, bump and reset the deletion marks. WithHistory builds headers that hold
 * only the history fields, and the area tests read back the start and end sector each area was
 * given.
 */
#include <gtest/gtest.h>

#include "recording/CardAreas.h"
#include "recording/CardHeader.h"

namespace corvid {
namespace {

// Only the history bounds, unit and interval are set; every other header field keeps its default.
CCardHeader WithHistory(uint32_t start, uint32_t end, uint8_t unit, uint16_t interval) {
    CCardHeader h;
    h.histStart.Set(start);
    h.histEnd.Set(end);
    h.historyIntervalUnit.Set(unit);
    h.historyInterval.Set(interval);
    return h;
}

TEST(HistoryClass, ByRecordCount) {
    struct Case {
        uint32_t span; // histEnd - histStart; records = span * 2 + 2
        uint8_t unit;
        uint16_t interval;
        uint8_t cls;
    };
    const Case cases[] = {
        {0, 0, 0, 3},              // 2 records: no history
        {1, 0, 0, 0},              // 4 records
        {86399, 0, 0, 4},          // 172800
        {86398, 0, 0, 0},          // 172798
        {302399, 0, 0, 1},         // 604800
        {604799, 0, 0, 5},         // 1209600
        {863999, 0, 0, 2},         // 1728000
        {1727999, 0, 0, 6},        // 3456000
        {1727999, 0, 1, 2},        // halved by the interval: 1728000
        {1727999, 1, 1, 6},        // the interval divides only for unit 0
        {302399, 0, 1, 4},         // 302400 → class 4
    };
    // From the cases, a count listed in no case gives class 0 (172798 records), and two records
    // give 3; with unit 0 an interval of 1 halves the count, so 3456000 becomes 1728000, class 2.
    for (const Case& c : cases) {
        CCardHeader h = WithHistory(1000, 1000 + c.span, c.unit, c.interval);
        EXPECT_EQ(HistoryClass(h), c.cls) << "span " << c.span << " interval " << c.interval;
    }
}

// Parse derives historyClass from the stored history fields: a span of 302399 is 604800 records,
// class 1.
TEST(HistoryClass, SetWhileLoading) {
    CCardHeader h = WithHistory(5000, 5000 + 302399, 0, 0);
    std::vector<uint8_t> sector(512, 0);
    ASSERT_GT(h.WriteTo(sector, 0), 0u);
    CCardHeader loaded;
    loaded.Parse(sector, 0);
    EXPECT_EQ(loaded.historyClass, 1);
}

// Class 0 gives a history area of 43,200 sectors ending at the last sector; mode 3 splits the
// rest, and the event area starts at 6,956,800 × 71 / 100 = 4,939,328.
TEST(ComputeAreas, StandardCardBothAreas) {
    CCardHeader h;
    h.historyClass = 0;
    h.settings.recordMode.Set(3);
    ASSERT_TRUE(ComputeAreas(h, 931771, 7'000'000));
    EXPECT_EQ(h.histEnd.Get(), 7'000'000u);
    EXPECT_EQ(h.histStart.Get(), 6'956'801u);
    EXPECT_EQ(h.contStart.Get(), 931'771u);
    EXPECT_EQ(h.contEnd.Get(), 4'939'327u);
    EXPECT_EQ(h.eventStart.Get(), 4'939'328u);
    EXPECT_EQ(h.eventEnd.Get(), 6'956'800u);
}

TEST(ComputeAreas, ModesUnitsAndClasses) {
    struct Case {
        uint8_t mode, cls, unit;
        uint16_t interval;
        uint32_t first, last;
        uint32_t histStart, contStart, contEnd, eventStart, eventEnd;
    };
    // Each case starts with this marker in the four continuous and event fields, so a mode that
    // leaves them alone can be seen.
    const uint32_t keep = 0xABCD;
    const Case cases[] = {
        // continuous only: the whole space below the history area
        {1, 0, 0, 0, 931771, 7'000'000, 6'956'801, 931771, 6'956'800, 0, 0},
        // event only
        {2, 0, 0, 0, 931771, 7'000'000, 6'956'801, 0, 0, 931771, 6'956'800},
        // class 1 (84 h) at two pictures per second: 168 h of seconds
        {2, 1, 0, 1, 931771, 7'000'000, 7'000'001 - 168 * 3600, 0, 0, 931771, 7'000'000 - 168 * 3600},
        // per-minute and per-hour units
        {1, 2, 1, 0, 931771, 7'000'000, 7'000'001 - 240 * 60, 931771, 7'000'000 - 240 * 60, 0, 0},
        {1, 6, 2, 0, 931771, 7'000'000, 7'000'001 - 480, 931771, 7'000'000 - 480, 0, 0},
        // class 3 or an unknown unit: no history area
        {1, 3, 0, 0, 931771, 7'000'000, 7'000'000, 931771, 6'999'999, 0, 0},
        {1, 0, 3, 0, 931771, 7'000'000, 7'000'000, 931771, 6'999'999, 0, 0},
        // a first sector off the standard one shifts the split base
        {3, 0, 0, 0, 931772, 7'000'000, 6'956'801, 931772, (6'956'800ull * 71 / 100) - 1,
         uint32_t(6'956'800ull * 71 / 100), 6'956'800},
        // an unknown mode leaves the four fields alone
        {4, 0, 0, 0, 931771, 7'000'000, 6'956'801, keep, keep, keep, keep},
    };
    for (const Case& c : cases) {
        CCardHeader h;
        h.contStart.Set(keep); h.contEnd.Set(keep); h.eventStart.Set(keep); h.eventEnd.Set(keep);
        h.settings.recordMode.Set(c.mode);
        h.historyClass = c.cls;
        h.historyIntervalUnit.Set(c.unit);
        h.historyInterval.Set(c.interval);
        // In every case the history area ends at the last sector and starts at last + 1 minus its
        // size; class 3 or unit 3 leaves a one-sector area.
        ASSERT_TRUE(ComputeAreas(h, c.first, c.last)) << int(c.mode) << "/" << int(c.cls);
        EXPECT_EQ(h.histStart.Get(), c.histStart) << int(c.mode) << "/" << int(c.cls);
        EXPECT_EQ(h.contStart.Get(), c.contStart) << int(c.mode) << "/" << int(c.cls);
        EXPECT_EQ(h.contEnd.Get(), c.contEnd) << int(c.mode) << "/" << int(c.cls);
        EXPECT_EQ(h.eventStart.Get(), c.eventStart) << int(c.mode) << "/" << int(c.cls);
        EXPECT_EQ(h.eventEnd.Get(), c.eventEnd) << int(c.mode) << "/" << int(c.cls);
    }
}

// Class 6 needs 480 × 3600 = 1,728,000 sectors, far more than 1,000,000 − 931,771; a refused call
// leaves histEnd unchanged.
TEST(ComputeAreas, RefusesAreasThatDoNotFit) {
    CCardHeader h;
    h.settings.recordMode.Set(3);
    h.historyClass = 6; // 480 h of seconds: far more than the space given
    h.histEnd.Set(1234);
    EXPECT_FALSE(ComputeAreas(h, 931771, 1'000'000));
    EXPECT_EQ(h.histEnd.Get(), 1234u); // unchanged
    // A first sector above the last one is refused, and so is a first sector of 0, even with no
    // history area.
    EXPECT_FALSE(ComputeAreas(h, 2'000'000, 1'000'000));
    h.historyClass = 3;
    EXPECT_FALSE(ComputeAreas(h, 0, 1'000'000));
}

// Generation 255 wraps to 0 on a bump while generation2 goes from 7 to 8.
TEST(Generation, MarksBumpAndReset) {
    CCardHeader h;
    h.generation.Set(255);
    h.generation2.Set(7);
    MarkDeleted(h, 10, 0xFFFFFFFFu, 30);
    EXPECT_EQ(h.contMark.Get(), 10u);
    EXPECT_EQ(h.histMark.Get(), 30u);
    BumpGeneration(h);
    EXPECT_EQ(h.generation.Get(), 0);
    EXPECT_EQ(h.generation2.Get(), 8);
    // The bump adds one to the continuous and history marks; the event mark, given 0xFFFFFFFF,
    // reads 0 afterwards.
    EXPECT_EQ(h.contMark.Get(), 11u);
    EXPECT_EQ(h.eventMark.Get(), 0u);
    EXPECT_EQ(h.histMark.Get(), 31u);
    ResetGeneration(h);
    EXPECT_EQ(h.generation.Get() | h.generation2.Get(), 0);
    EXPECT_EQ(h.contMark.Get() | h.eventMark.Get() | h.histMark.Get(), 0u);
}

} // namespace
} // namespace corvid
