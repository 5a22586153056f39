/*
 * Converts recorder wall-clock times to and from a count of seconds, parses scenario time text,
 * and writes the three byte layouts the card uses for timestamps. ToSeconds and FromSeconds are
 * inverses through day counts from 1970-01-01, so a caller can step a time by adding seconds and
 * convert back. ParseCivil limits the year to 2000..2255, which keeps the one-byte year − 2000 of
 * PutDateTimeMN in range.
 */
#include "CivilTime.h"

#include "Bytes.h"

#include <cstdio>

namespace corvid::mkcard {

namespace {
// Returns days since 1970-01-01; for 1970-01-01 it gives 0: y becomes 1969, era 4, yoe 369, doy
// 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts January and February in the previous year, so each year runs March to February and a
    // leap day falls at its end.
    y -= m <= 2;
    // Floors the division for negative years, since C++ integer division truncates towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

int64_t ToSeconds(const CivilTime& t)
{
    return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime FromSeconds(int64_t s)
{
    // Floor division into whole days, so negative seconds still leave secs in 0..86399.
    int64_t z = (s >= 0 ? s : s - 86399) / 86400;
    int64_t secs = s - z * 86400;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    CivilTime t;
    // Months 1 and 2 belong to the March-based year before, so the calendar year is one more.
    t.year = static_cast<int>(y + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

std::optional<CivilTime> ParseCivil(const std::string& text)
{
    CivilTime t;
    char sep = 0;
    // Exactly seven fields must be read, with a space or 'T' between date and time.
    if (std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &t.year, &t.month, &t.day, &sep, &t.hour, &t.minute,
                    &t.second) != 7 ||
        (sep != ' ' && sep != 'T'))
        return std::nullopt;
    if (t.year < 2000 || t.year > 2255 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    return t;
}

void PutDateTimeMN(uint8_t* p, size_t off, const CivilTime& t)
{
    Put8(p, off, static_cast<uint32_t>(t.year - 2000));
    Put8(p, off + 1, static_cast<uint32_t>(t.month));
    Put8(p, off + 2, static_cast<uint32_t>(t.day));
    Put8(p, off + 3, static_cast<uint32_t>(t.hour));
    Put8(p, off + 4, static_cast<uint32_t>(t.minute));
    Put8(p, off + 5, static_cast<uint32_t>(t.second));
}

void PutDateTimeWF(uint8_t* p, size_t off, const CivilTime& t)
{
    PutDateTimeMN(p, off, t);
    Put8(p, off + 6, 0);
}

void PutGpsTimeWR(uint8_t* p, size_t off, const CivilTime& t)
{
    Put16(p, off, static_cast<uint32_t>(t.year));
    Put8(p, off + 2, static_cast<uint32_t>(t.month));
    Put8(p, off + 3, static_cast<uint32_t>(t.day));
    Put8(p, off + 4, static_cast<uint32_t>(t.hour));
    Put8(p, off + 5, static_cast<uint32_t>(t.minute));
    Put8(p, off + 6, static_cast<uint32_t>(t.second));
    Put8(p, off + 7, 0);
}

}  // namespace corvid::mkcard
