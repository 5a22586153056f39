// Eight-byte date-time field of the GPS receiver: full year (16-bit little-endian),
// month, day, hour, minute, second and a carried eighth byte, local wall-clock time.
#pragma once

#include "record/TimeValue.h"
#include "record/Unit.h"

namespace corvid {

class CGPSTimeWR : public CUnitType {
public:
    CGPSTimeWR() : CUnitType(8) {}

    // The field's local time; the null time when a value is out of range.
    TimeValue ToTime() const;
    // Writes bytes 0 to 6 from t's local calendar fields, leaving byte 7. A time that
    // cannot be broken down writes year 0, month 0, day 0 and 255 for hour, minute and
    // second. False (nothing written) when the field is narrower than seven bytes.
    bool FromTime(TimeValue t);
};

} // namespace corvid
