/*
 * Tests FormatTime and FormatTimePattern under the TokyoTime fixture, whose TZ is UTC+9 with no
 * daylight saving. Input times are built with Utc, so each expected string is the UTC moment
 * shifted nine hours.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "TimeZoneFixture.h"
#include "record/TimeText.h"

namespace corvid {
namespace {

using test::Utc;
using TimeTextTest = test::TokyoTime;

TEST_F(TimeTextTest, FormsAndPlaceholders) {
    const TimeValue t = Utc(2013, 5, 1, 1, 20, 30); // Wednesday 10:20:30 local
    const struct {
        TimeForm form;
        const char* text;
        const char* placeholder;
    } cases[] = {
        {TimeForm::Slash, "2013/05/01 10:20:30", ""},
        {TimeForm::Dot, "2013.05.01 10:20:30", "----.--.-- --:--:--"},
        {TimeForm::DotWeekday, "2013.05.01[水] 10:20:30", "----.--.-- [―] --:--:--"},
        {TimeForm::SlashWeekday, "2013/05/01[水] 10:20:30", ""},
        {TimeForm::Clock, "2013.05.01;10:20:30", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatTime(t, c.form), c.text);
        // kNullTime gives a placeholder that depends on the form; the Slash, SlashWeekday and
        // Clock forms give an empty string.
        EXPECT_EQ(FormatTime(kNullTime, c.form), c.placeholder);
    }
}

TEST_F(TimeTextTest, JapaneseWeekdaysWhateverTheLocale) {
    // The "C" locale would name weekdays in English, so Japanese names here show that %a does not
    // use the locale.
    std::setlocale(LC_ALL, "C");
    const char* names[7] = {"日", "月", "火", "水", "木", "金", "土"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // 2013-05-05 was a Sunday.
        EXPECT_EQ(FormatTimePattern(Utc(2013, 5, 5 + i, 3, 0, 0), "%a"), names[i]);
    }
}

TEST_F(TimeTextTest, PatternPadsFieldsAndKeepsOtherCharacters) {
    // 19:05:06 UTC on 3 Feb is 04:05:06 on 4 Feb in Tokyo; %% gives one %, and the unknown %q is
    // copied unchanged.
    EXPECT_EQ(FormatTimePattern(Utc(2001, 2, 3, 19, 5, 6), "%Y%m%d_%H%M%S %% %q"),
              "20010204_040506 % %q");
    EXPECT_EQ(FormatTimePattern(kNullTime, "%Y"), "");
}

} // namespace
} // namespace corvid
