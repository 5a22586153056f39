/*
 * Turns a TimeValue into UTF-8 text. FormatTime picks a form's pattern and has FormatTimePattern
 * expand it against the local calendar fields from LocalFields. An empty expansion, meaning a null
 * time or one that cannot be broken down, falls back to the form's placeholder. Weekday names come
 * from a fixed table, not from the process locale.
 */
#include "record/TimeText.h"

#include <cstdio>

namespace corvid {

std::string_view TimePattern(TimeForm form) {
    switch (form) {
    case TimeForm::Slash: return "%Y/%m/%d %H:%M:%S";
    case TimeForm::Dot: return "%Y.%m.%d %H:%M:%S";
    case TimeForm::DotWeekday: return "%Y.%m.%d[%a] %H:%M:%S";
    case TimeForm::SlashWeekday: return "%Y/%m/%d[%a] %H:%M:%S";
    case TimeForm::Clock: return "%Y.%m.%d;%H:%M:%S";
    }
    // Reached only for a value outside the five enumerators; the empty pattern then expands to an
    // empty string.
    return "";
}

std::string_view TimePlaceholder(TimeForm form) {
    switch (form) {
    case TimeForm::Dot: return "----.--.-- --:--:--";
    case TimeForm::DotWeekday: return "----.--.-- [―] --:--:--";
    default: return "";
    }
}

std::string_view JapaneseWeekday(int weekday) {
    static constexpr std::string_view kNames[7] = {"日", "月", "火", "水", "木", "金", "土"};
    // An out-of-range weekday yields an empty view, so a %a directive adds nothing.
    return weekday >= 0 && weekday < 7 ? kNames[weekday] : std::string_view();
}

std::string FormatTimePattern(TimeValue t, std::string_view pattern) {
    std::tm tm{};
    // The null time, or a time localtime_r rejects, gives an empty result, which FormatTime reads
    // as no time at all.
    if (!LocalFields(t, tm)) return std::string();
    std::string out;
    char num[16];
    auto put = [&](const char* fmt, int v) {
        std::snprintf(num, sizeof num, fmt, v);
        out += num;
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' that is the pattern's last character has no directive after it and is copied as it
        // stands: "%Y%" gives "2024%".
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        switch (pattern[++i]) {
        // tm_year counts from 1900 and tm_mon from 0: tm_year 124 and tm_mon 0 print as "2024" and
        // "01".
        case 'Y': put("%d", tm.tm_year + 1900); break;
        case 'm': put("%02d", tm.tm_mon + 1); break;
        case 'd': put("%02d", tm.tm_mday); break;
        case 'H': put("%02d", tm.tm_hour); break;
        case 'M': put("%02d", tm.tm_min); break;
        case 'S': put("%02d", tm.tm_sec); break;
        case 'a': out += JapaneseWeekday(tm.tm_wday); break;
        case '%': out += '%'; break;
        // Unknown directives keep their '%', so "%q" stays "%q".
        default:
            out += '%';
            out += pattern[i];
        }
    }
    return out;
}

std::string FormatTime(TimeValue t, TimeForm form) {
    std::string s = FormatTimePattern(t, TimePattern(form));
    // Only a failed breakdown makes the expansion empty, because every built-in pattern has
    // literal characters.
    return s.empty() ? std::string(TimePlaceholder(form)) : s;
}

} // namespace corvid
