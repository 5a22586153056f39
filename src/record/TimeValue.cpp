/*
 * Converts between TimeValue and local calendar fields through mktime and localtime_r, with 0
 * standing for no time in both directions.
 */
#include "record/TimeValue.h"

namespace corvid {

TimeValue MakeValidTime(int year, int month, int day, int hour, int minute, int second) {
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1970 || year > 3000 ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return kNullTime;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide from the zone rules whether daylight saving applies.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // mktime signals failure with -1, and a negative result lies before the epoch; both become the
    // null time.
    if (t == std::time_t(-1) || t < 0) return kNullTime;
    return TimeValue(t);
}

bool LocalFields(TimeValue t, std::tm& out) {
    // Zero and negative values are rejected before they reach localtime_r.
    if (t <= 0) return false;
    std::time_t tt = std::time_t(t);
    return localtime_r(&tt, &out) != nullptr;
}

} // namespace corvid
