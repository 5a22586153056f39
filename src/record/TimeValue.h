// Points in time: seconds since 1970-01-01 00:00 UTC; 0 is the null time and
// stands for a missing or invalid time. The recorder stamps local wall-clock
// time, so every conversion to and from calendar fields uses the local zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace corvid {

using TimeValue = int64_t;
inline constexpr TimeValue kNullTime = 0;

// The local time of the given calendar fields, or the null time when a field is out
// of range (1970 <= year <= 3000, 1 <= month <= 12, 1 <= day <= 31, hour 0-23,
// minute 0-59, second 0-59). The day is not compared with the month's length: a
// day beyond it rolls into the next month (31 April is 1 May). Daylight saving is
// left to the system's zone rules. A result before 1970-01-01 00:00 UTC is the null
// time too.
TimeValue MakeValidTime(int year, int month, int day, int hour, int minute, int second);

// Local calendar fields of t; false for the null time, a time before 1970 UTC or a
// time the C library cannot break down.
bool LocalFields(TimeValue t, std::tm& out);

} // namespace corvid
