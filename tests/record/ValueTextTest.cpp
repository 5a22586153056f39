/*
 * Tests the text formatters for positions, compass heading, speed, acceleration and hundredths.
 * Passing false as the second argument gives a dashed or bracketed placeholder instead of the
 * value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record/ValueText.h"

namespace corvid {
namespace {

// Degrees become degrees, minutes and seconds: 35.6895 gives 35°, 0.6895 × 60 = 41.37 gives 41',
// and 0.37 × 60 = 22.20". The hemisphere letter comes from the sign alone, so one value serves
// both formatters.
TEST(ValueText, LatitudeAndLongitude) {
    const struct {
        double v;
        const char* lat;
        const char* lon;
    } cases[] = {
        {35.6895, "35°41'22.20\"N", "35°41'22.20\"E"},
        {-33.5, "33°30'00.00\"S", "33°30'00.00\"W"},
        {0.0, "0°00'00.00\"N", "0°00'00.00\"E"},
        {139.6917, "139°41'30.12\"N", "139°41'30.12\"E"},
        {-0.5, "0°30'00.00\"S", "0°30'00.00\"W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(FormatLatitude(c.v), c.lat);
        EXPECT_EQ(FormatLongitude(c.v), c.lon);
    }
    EXPECT_EQ(FormatLatitude(35.0, false), "--°--'--.--\" ");
    EXPECT_EQ(FormatLongitude(139.0, false), "---°--'--.--\" ");
}

// Eight 45° sectors centred on the compass points: 22.49 is still north and 22.5 is already
// north-east. NaN falls to north.
TEST(ValueText, HeadingCompassPoints) {
    const struct {
        double h;
        const char* text;
    } cases[] = {
        {0, "[北]"},        {22.49, "[北]"},     {22.5, "[北東]"},   {67.4, "[北東]"},
        {67.5, "[東]"},     {112.5, "[南東]"},   {157.5, "[南]"},    {202.5, "[南西]"},
        {247.5, "[西]"},    {292.5, "[北西]"},   {337.4, "[北西]"},  {337.5, "[北]"},
        {359.9, "[北]"},    {std::numeric_limits<double>::quiet_NaN(), "[北]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(FormatHeading(c.h), c.text);
    }
    EXPECT_EQ(FormatHeading(90, false), "[―]");
}

TEST(ValueText, SpeedTruncates) {
    // Speed is truncated, not rounded: 59.99 gives 59, and NaN gives 0.
    EXPECT_EQ(FormatSpeed(59.99), "59");
    EXPECT_EQ(FormatSpeed(0.0), "0");
    EXPECT_EQ(FormatSpeed(120.0), "120");
    EXPECT_EQ(FormatSpeed(std::nan("")), "0");
    EXPECT_EQ(FormatSpeed(50, false), "--");
}

// Input is in thousandths, and the third decimal is dropped: 1234 gives 1.23. A leading space
// stands for the sign of non-negative values, while −9 keeps its minus as −0.00.
TEST(ValueText, AccelerationDropsThousandths) {
    const struct {
        int v;
        const char* text;
    } cases[] = {
        {0, " 0.00"},    {9, " 0.00"},       {-9, "-0.00"},       {-1000, "-1.00"},
        {1234, " 1.23"}, {-50, "-0.05"},     {999, " 0.99"},      {32767, " 32.76"},
        {-32768, "-32.76"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(FormatAcceleration(c.v), c.text);
    }
}

TEST(ValueText, Hundredths) {
    const struct {
        int v;
        const char* text;
    } cases[] = {{150, "1.50"}, {0, "0.00"}, {5, "0.05"}, {1234, "12.34"}, {-150, "-1.50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(FormatHundredths(c.v), c.text);
    }
}

} // namespace
} // namespace corvid
