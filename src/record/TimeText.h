// Text forms of times, as UTF-8. Weekdays are always the Japanese abbreviations
// (日 月 火 水 木 金 土), whatever the process locale.
#pragma once

#include <string>
#include <string_view>

#include "record/TimeValue.h"

namespace corvid {

enum class TimeForm {
    Slash,        // "%Y/%m/%d %H:%M:%S"       list rows, trigger labels, search results, subtitles
    Dot,          // "%Y.%m.%d %H:%M:%S"       time fields, loaded-file line
    DotWeekday,   // "%Y.%m.%d[%a] %H:%M:%S"   current-frame time
    SlashWeekday, // "%Y/%m/%d[%a] %H:%M:%S"   printouts
    Clock,        // "%Y.%m.%d;%H:%M:%S"       clock-setting value written to the card
};

// The form's pattern ("%Y/%m/%d %H:%M:%S", ...).
std::string_view TimePattern(TimeForm form);
// What the form shows when there is no time: "----.--.-- --:--:--" (Dot),
// "----.--.-- [―] --:--:--" (DotWeekday), "" for the other forms.
std::string_view TimePlaceholder(TimeForm form);

// The local time t in the given form; the form's placeholder for the null time (or a
// time that cannot be broken down).
std::string FormatTime(TimeValue t, TimeForm form);

// strftime-like formatting of the local time t with %Y %m %d %H %M %S %a and %%
// (other characters are copied); "" for the null time.
std::string FormatTimePattern(TimeValue t, std::string_view pattern);

// Japanese weekday abbreviation, 0 = Sunday ("日") … 6 = Saturday ("土").
std::string_view JapaneseWeekday(int weekday);

} // namespace corvid
