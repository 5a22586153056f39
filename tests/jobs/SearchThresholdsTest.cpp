// The search panel's threshold texts and readings, and the criteria they give.
#include "jobs/SearchThresholds.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

// Spin positions are hundredths: 150 reads 1.50 and 5 reads 0.05. Positions past 999, such as
// 1200, show as the 9.99 top.
TEST(SearchThresholds, SpinPositionsReadAsTwoDecimals)
{
    const struct {
        int p;
        const char* text;
    } cases[] = {{150, "1.50"}, {0, "0.00"}, {5, "0.05"}, {999, "9.99"}, {50, "0.50"}, {1200, "9.99"}};
    for (const auto& c : cases)
        EXPECT_EQ(ThresholdText(c.p), c.text) << c.p;
}

TEST(SearchThresholds, EditTextsBecomeSpinPositions)
{
    // rewrite marks texts the edit must replace: values over 9.99 clamp to 999, and unreadable or
    // negative texts fall to 0, while an empty text reads 0 without a rewrite.
    const struct {
        const char* text;
        int position;
        bool rewrite;
    } cases[] = {
        {"0.5", 50, false},  {"1.50", 150, false}, {"1.15", 115, false}, {"9.99", 999, false},
        {"12", 999, true},   {"10.00", 999, true}, {"", 0, false},       {"abc", 0, true},
        {"-1", 0, true},     {"2", 200, false},
    };
    for (const auto& c : cases) {
        const ThresholdReading r = ReadThreshold(c.text);
        EXPECT_EQ(r.position, c.position) << c.text;
        EXPECT_EQ(r.rewrite, c.rewrite) << c.text;
    }
}

TEST(SearchThresholds, CriteriaTakeThousandthsOfG)
{
    // Acceleration positions are hundredths and the criteria take thousandths: 50 → 500, 150 →
    // 1500, 999 → 9990. A speed of 300 clamps to 255.
    const HistorySearchCriteria c = SearchCriteria(true, true, true, false, true, 300, 50, 150, 999);
    EXPECT_EQ(c.speed, 255); // the speed spin ends at 255
    EXPECT_EQ(c.accelX, 500);
    EXPECT_EQ(c.accelY, 1500);
    EXPECT_EQ(c.accelZ, 9990);
    EXPECT_TRUE(c.bySpeed && c.byAcceleration && c.axisX && !c.axisY && c.axisZ);
    EXPECT_EQ(ReadSpeed("42"), 42);
    EXPECT_EQ(ReadSpeed("300"), 255);
    EXPECT_EQ(ReadSpeed(""), 0);
}

} // namespace
} // namespace corvid
