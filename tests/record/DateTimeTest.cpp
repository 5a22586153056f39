/*
 * Checks how six-byte local date fields (one with a spare seventh byte), an eight-byte GPS time
 * with a two-byte little-endian year, and MakeValidTime turn into UTC time values and back. Most
 * tests run under the TokyoTime fixture, where the cases show local time nine hours ahead of UTC.
 * One test switches to the Berlin zone to check daylight saving. Invalid fields and instants
 * before 1970 UTC come out as kNullTime, and writing kNullTime stores fixed failure bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TimeZoneFixture.h"
#include "record/DateTimeMN.h"
#include "record/DateTimeWF.h"
#include "record/GPSTimeWR.h"
#include "record/Record.h"
#include "record/TimeValue.h"

namespace corvid {
namespace {

using test::kBerlinZone;
using test::ScopedTimeZone;
using test::TokyoTime;
using test::Utc;

// Copies a field's stored bytes so that they can be compared with an expected byte list.
std::vector<uint8_t> Bytes(const CUnitType& u) { return {u.Bytes().begin(), u.Bytes().end()}; }

// Parses a field from raw bytes and fails the test if LoadFrom refuses them.
template <class Field> Field Load(const std::vector<uint8_t>& bytes) {
    Field f;
    ByteReader r(bytes);
    EXPECT_TRUE(f.LoadFrom(r));
    return f;
}

struct Stamp : CRecord<Stamp> {
    CDateTimeMN made;
    CDateTimeWF seen;
    // Visits the fields in order, so the stored record is the 6 bytes of made followed by the 7
    // bytes of seen.
    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.made);
        v.field(s.seen);
    }
};

using DateTimeMNTest = TokyoTime;
using GPSTimeTest = TokyoTime;
using MakeValidTimeTest = TokyoTime;

TEST_F(DateTimeMNTest, ToTimeTable) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        TimeValue expected;
    } cases[] = {
        {"plain", {13, 5, 1, 10, 20, 30}, Utc(2013, 5, 1, 1, 20, 30)},
        {"31 April rolls into May", {13, 4, 31, 10, 0, 0}, Utc(2013, 5, 1, 1, 0, 0)},
        {"31 February rolls into March", {13, 2, 31, 0, 0, 0}, Utc(2013, 3, 2, 15, 0, 0)},
        {"year byte 255", {255, 12, 31, 23, 59, 59}, Utc(2255, 12, 31, 14, 59, 59)},
        {"month 0", {13, 0, 1, 10, 0, 0}, kNullTime},
        {"month 13", {13, 13, 1, 10, 0, 0}, kNullTime},
        {"day 0", {13, 5, 0, 10, 0, 0}, kNullTime},
        {"day 32", {13, 5, 32, 10, 0, 0}, kNullTime},
        {"hour 24", {13, 5, 1, 24, 0, 0}, kNullTime},
        {"minute 60", {13, 5, 1, 10, 60, 0}, kNullTime},
        {"second 60", {13, 5, 1, 10, 0, 60}, kNullTime},
        {"all zero", {0, 0, 0, 0, 0, 0}, kNullTime},
    };
    // Every case is also read as a CDateTimeWF with a seventh byte added, which must give the same
    // time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load<CDateTimeMN>(c.bytes).ToTime(), c.expected);
        auto wf = c.bytes;
        wf.push_back(0xA5); // the seventh byte takes no part
        EXPECT_EQ(Load<CDateTimeWF>(wf).ToTime(), c.expected);
    }
}

TEST_F(DateTimeMNTest, FromTimeWritesLocalFields) {
    CDateTimeMN f;
    ASSERT_TRUE(f.FromTime(Utc(2013, 5, 1, 1, 20, 30)));
    EXPECT_EQ(Bytes(f), (std::vector<uint8_t>{13, 5, 1, 10, 20, 30}));
    EXPECT_EQ(f.ToTime(), Utc(2013, 5, 1, 1, 20, 30));

    // A 1999 year is written as 255 (1999 - 2000 as a byte), and that byte reads back as 2255.
    ASSERT_TRUE(f.FromTime(Utc(1999, 12, 31, 14, 0, 0))); // 23:00 local, year byte wraps
    EXPECT_EQ(Bytes(f), (std::vector<uint8_t>{255, 12, 31, 23, 0, 0}));
}

TEST_F(DateTimeMNTest, FromTimeOfNullTimeWritesFailureBytes) {
    // Both kNullTime and -1 are written as the same failure bytes, and these read back as null.
    for (TimeValue t : {kNullTime, TimeValue(-1)}) {
        SCOPED_TRACE(t);
        CDateTimeMN f;
        ASSERT_TRUE(f.FromTime(t));
        EXPECT_EQ(Bytes(f), (std::vector<uint8_t>{48, 0, 0, 255, 255, 255}));
        EXPECT_EQ(f.ToTime(), kNullTime);
    }
}

// FromTime rewrites only the first six bytes and keeps the seventh byte loaded earlier.
TEST_F(DateTimeMNTest, WFKeepsSeventhByteOnFromTime) {
    auto wf = Load<CDateTimeWF>({0, 0, 0, 0, 0, 0, 0x77});
    ASSERT_TRUE(wf.FromTime(Utc(2013, 5, 1, 1, 20, 30)));
    EXPECT_EQ(Bytes(wf), (std::vector<uint8_t>{13, 5, 1, 10, 20, 30, 0x77}));
}

TEST_F(DateTimeMNTest, MNCopiedIntoWFTakesWidthAndBytes) {
    auto mn = Load<CDateTimeMN>({13, 5, 1, 10, 20, 30});
    CDateTimeWF wf;
    // Assigning from the six-byte type makes the WF field six bytes wide instead of seven.
    wf = mn;
    EXPECT_EQ(wf.Width(), 6);
    EXPECT_EQ(Bytes(wf), Bytes(mn));
    EXPECT_EQ(wf.ToTime(), mn.ToTime());
}

TEST_F(DateTimeMNTest, NarrowFieldIsNullAndRefusesFromTime) {
    CDateTimeMN f;
    CUnitTypeUInt four;
    four.Set(0x01010D0D);
    // Assigning a four-byte unsigned value makes the field four bytes wide. That is too narrow for
    // a date, so ToTime gives null and FromTime leaves the bytes unchanged.
    f.Assign(four);
    EXPECT_EQ(f.ToTime(), kNullTime);
    EXPECT_FALSE(f.FromTime(Utc(2013, 5, 1, 1, 20, 30)));
    EXPECT_EQ(Bytes(f), Bytes(four));
}

TEST_F(DateTimeMNTest, FieldsInARecordRoundTrip) {
    Stamp stamp;
    // 13 bytes is 6 for made plus 7 for seen.
    EXPECT_EQ(stamp.StoredSize(), 13u);
    stamp.made.FromTime(Utc(2020, 2, 29, 3, 4, 5));
    std::vector<uint8_t> buf(13, 0);
    ASSERT_EQ(stamp.WriteTo(buf, 0), 13u);
    Stamp back;
    ASSERT_TRUE(back.Parse(buf));
    EXPECT_EQ(back.made.ToTime(), Utc(2020, 2, 29, 3, 4, 5));
    // seen was never set, so its bytes are all zero, and it reads as null.
    EXPECT_EQ(back.seen.ToTime(), kNullTime);
}

TEST_F(GPSTimeTest, YearBounds) {
    const struct {
        int year;
        TimeValue expected;
    } cases[] = {
        {1969, kNullTime},
        {1970, Utc(1970, 6, 1, 3, 0, 0)},
        {2013, Utc(2013, 6, 1, 3, 0, 0)},
        {3000, Utc(3000, 6, 1, 3, 0, 0)},
        {3001, kNullTime},
        {0, kNullTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        // The year is stored low byte first, then month, day and hour (12 local, 03 UTC), minute
        // and second, with a trailing byte that has no effect. Years 1970 to 3000 are accepted.
        std::vector<uint8_t> bytes = {uint8_t(c.year), uint8_t(c.year >> 8), 6, 1, 12, 0, 0, 0xEE};
        EXPECT_EQ(Load<CGPSTimeWR>(bytes).ToTime(), c.expected);
    }
}

TEST_F(GPSTimeTest, FromTimeWritesFullYearAndKeepsEighthByte) {
    auto g = Load<CGPSTimeWR>({0, 0, 0, 0, 0, 0, 0, 0x5A});
    ASSERT_TRUE(g.FromTime(Utc(2013, 5, 1, 1, 20, 30)));
    // 2013 is 0x07DD, stored low byte first, and the eighth byte loaded earlier is kept.
    EXPECT_EQ(Bytes(g), (std::vector<uint8_t>{0xDD, 0x07, 5, 1, 10, 20, 30, 0x5A}));
    EXPECT_EQ(g.ToTime(), Utc(2013, 5, 1, 1, 20, 30));
    ASSERT_TRUE(g.FromTime(kNullTime));
    // Null time writes zeros for the date and 255 for the time fields, and the eighth byte still
    // survives.
    EXPECT_EQ(Bytes(g), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0x5A}));
}

TEST_F(MakeValidTimeTest, RangesOfEachArgument) {
    const struct {
        int y, mo, d, h, mi, s;
        TimeValue expected;
    } cases[] = {
        {2013, 5, 1, 0, 0, 0, Utc(2013, 4, 30, 15, 0, 0)},
        {2013, 5, 1, 23, 59, 59, Utc(2013, 5, 1, 14, 59, 59)},
        {2013, 5, 31, 10, 0, 0, Utc(2013, 5, 31, 1, 0, 0)},
        {2012, 2, 30, 12, 0, 0, Utc(2012, 3, 1, 3, 0, 0)},
        {2013, 5, 1, -1, 0, 0, kNullTime},
        {2013, 5, 1, 0, -1, 0, kNullTime},
        {2013, 5, 1, 0, 0, -1, kNullTime},
        {2013, 5, -1, 0, 0, 0, kNullTime},
        {1969, 12, 31, 23, 59, 59, kNullTime},
        // Before 1970-01-01 00:00 UTC in this zone: not a time value.
        {1970, 1, 1, 8, 0, 0, kNullTime},
        {1970, 1, 1, 9, 0, 1, TimeValue(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.y << '-' << c.mo << '-' << c.d << ' ' << c.h << ':'
                                        << c.mi << ':' << c.s);
        EXPECT_EQ(MakeValidTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected);
    }
}

// Uses its own scoped Berlin zone instead of the Tokyo fixture, so the UTC offset changes with the
// date.
TEST(MakeValidTimeDst, DaylightSavingLeftToTheZoneRules) {
    ScopedTimeZone zone(kBerlinZone);
    // Winter is UTC+1, summer UTC+2; the same wall-clock hour maps accordingly.
    EXPECT_EQ(MakeValidTime(2013, 1, 15, 12, 0, 0), Utc(2013, 1, 15, 11, 0, 0));
    EXPECT_EQ(MakeValidTime(2013, 7, 1, 12, 0, 0), Utc(2013, 7, 1, 10, 0, 0));
    // 31 April rolls into summer time on 1 May.
    EXPECT_EQ(MakeValidTime(2013, 4, 31, 10, 0, 0), Utc(2013, 5, 1, 8, 0, 0));
    // 32nd of October is invalid; 31 October after the change back is winter time.
    EXPECT_EQ(MakeValidTime(2013, 10, 32, 10, 0, 0), kNullTime);
    EXPECT_EQ(MakeValidTime(2013, 10, 31, 10, 0, 0), Utc(2013, 10, 31, 9, 0, 0));

    CDateTimeMN f;
    ASSERT_TRUE(f.FromTime(Utc(2013, 7, 1, 10, 0, 0)));
    // 10:00 UTC in July is 12:00 local under summer time.
    EXPECT_EQ(Bytes(f), (std::vector<uint8_t>{13, 7, 1, 12, 0, 0}));
}

} // namespace
} // namespace corvid
