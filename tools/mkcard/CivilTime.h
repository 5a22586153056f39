// Wall-clock times as the recorder stamps them: plain calendar fields, no
// time zone. Seconds are counted on a proleptic calendar only to step times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvid::mkcard {

struct CivilTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

int64_t ToSeconds(const CivilTime& t);
CivilTime FromSeconds(int64_t s);
// "YYYY-MM-DD HH:MM:SS" (or with 'T'); nullopt when malformed or out of range.
std::optional<CivilTime> ParseCivil(const std::string& text);

// CDateTimeMN: year − 2000, month, day, hour, minute, second (6 bytes).
void PutDateTimeMN(uint8_t* p, size_t off, const CivilTime& t);
// CDateTimeWF: the six bytes above and a seventh carried byte (written 0).
void PutDateTimeWF(uint8_t* p, size_t off, const CivilTime& t);
// CGPSTimeWR: 16-bit full year, month, day, hour, minute, second, one carried byte (0).
void PutGpsTimeWR(uint8_t* p, size_t off, const CivilTime& t);

}  // namespace corvid::mkcard
