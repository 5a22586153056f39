// Six-byte date-time field: year - 2000, month, day, hour, minute, second, each a
// plain unsigned byte, local wall-clock time.
#pragma once

#include "record/TimeValue.h"
#include "record/Unit.h"

namespace corvid {

class CDateTimeMN : public CUnitType {
public:
    CDateTimeMN() : CUnitType(6) {}

    // The field's local time; the null time when a byte is out of range (or the
    // field is narrower than six bytes).
    TimeValue ToTime() const;
    // Writes bytes 0 to 5 from t's local calendar fields; further bytes are left as
    // they are. A time that cannot be broken down (the null time) writes
    // 48, 0, 0, 255, 255, 255. False (nothing written) when the field is narrower
    // than six bytes.
    bool FromTime(TimeValue t);

protected:
    explicit CDateTimeMN(size_t width) : CUnitType(width) {}
};

} // namespace corvid
