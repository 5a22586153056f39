/*
 * Checks the text pieces the KML export builds: the colour in KML's alpha-blue-green-red order,
 * the weekday mark, file and route names and document head from a frame's time, placemark and
 * route coordinate texts, and the range check on typed values.
 */
#include "jobs/KmlDocument.h"
#include "jobs/KmlConvert.h"

#include <gtest/gtest.h>

#include "record/TimeValue.h"

using namespace corvid;

TEST(KmlDocument, ColourTextIsAlphaBlueGreenRedWithoutLeadingZeros)
{
    // The text is the hex of alpha placed above the 24-bit colour: 100 is 0x64, so 0x64 followed
    // by 0000FF. Zero alpha with zero colour leaves a single "0", while alpha 100 keeps the
    // colour's zeros after it.
    EXPECT_EQ(KmlColourText(100, 0x0000FF), "640000FF");
    EXPECT_EQ(KmlColourText(0, 0), "0");
    EXPECT_EQ(KmlColourText(100, 0), "64000000");
    EXPECT_EQ(KmlColourText(255, 0x00FF00), "FF00FF00");
}

TEST(KmlDocument, NamesAndWeekdayMarksOfTheFirstFrame)
{
    const TimeValue sunday = MakeValidTime(2024, 5, 5, 9, 8, 7);
    EXPECT_EQ(WeekdayMark(sunday), "(日)");
    EXPECT_EQ(WeekdayMark(MakeValidTime(2024, 5, 11, 0, 0, 0)), "(土)");
    EXPECT_EQ(KmlDefaultFileName(sunday), "KV_20240505_090807");
    EXPECT_EQ(KmlRouteName(sunday), "2024年05月05日 09時08分07秒");
    const std::string head = KmlHead(sunday, 100, 0x0000FF, 5);
    EXPECT_EQ(head,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
              "<Document><name>2024年 05月 05日(日)</name>\n"
              "<Style id=\"line_style\">\n<LineStyle><color>640000FF</color><width>5</width></LineStyle></Style>\n");
}

TEST(KmlDocument, PlacemarkAndRouteTexts)
{
    // The heading 90.4 becomes a whole 90 in the icon and LookAt but stays 90.4 in the table, and
    // 42.25 km/h shows as 42.2.
    KmlPoint p{139.5, 35.25, 42.25, 90.4, MakeValidTime(2024, 5, 5, 10, 0, 1)};
    const std::string first = KmlPlacemark(p, true, "http://icons.test");
    EXPECT_NE(first.find("<Placemark><name>10:00:01</name>\n"), std::string::npos);
    EXPECT_NE(first.find("<Icon><href>http://icons.test/icon/arrow_r_1.png</href></Icon><heading>90</heading>"),
              std::string::npos);
    EXPECT_NE(first.find("<Point><coordinates>139.500000000000,35.250000000000,0</coordinates></Point>\n"),
              std::string::npos);
    EXPECT_NE(first.find("<td>2024年05月05日(日)</td></tr><tr><td>時刻</td><td>10時00分01秒</td>"), std::string::npos);
    EXPECT_NE(first.find("<td>42.2km/h</td>"), std::string::npos);
    EXPECT_NE(first.find("<td>90.4</td>"), std::string::npos);
    EXPECT_NE(first.find("<tilt>50</tilt><range>400</range><heading>90</heading></LookAt>\n</Placemark>\n"),
              std::string::npos);
    // The second argument marks the first point; false switches the icon to arrow_r_2.
    EXPECT_NE(KmlPlacemark(p, false, "http://icons.test").find("/icon/arrow_r_2.png"), std::string::npos);
    // Route tuples use twelve decimals and altitude 0, each followed by a space that separates it
    // from the next.
    EXPECT_EQ(KmlRouteCoordinate(139.5, 35.25), "139.500000000000,35.250000000000,0 ");
}

TEST(KmlDocument, TypedValuesAcceptTheLimitsPlusOne)
{
    // The upper limits 31, 11 and 255 pass while 32, 12 and 256 fail; the first value also fails
    // at 0, and the third accepts 0.
    EXPECT_TRUE(KmlValuesValid(31, 11, 255));
    EXPECT_TRUE(KmlValuesValid(1, 1, 0));
    EXPECT_FALSE(KmlValuesValid(32, 5, 100));
    EXPECT_FALSE(KmlValuesValid(0, 5, 100));
    EXPECT_FALSE(KmlValuesValid(10, 12, 100));
    EXPECT_FALSE(KmlValuesValid(10, 5, 256));
}
