/*
 * Converts the six-byte year−2000 date-time field to and from TimeValue through MakeValidTime and
 * LocalFields.
 */
#include "record/DateTimeMN.h"

namespace corvid {

TimeValue CDateTimeMN::ToTime() const {
    if (Size() < 6) return kNullTime;
    return MakeValidTime(ByteAt(0) + 2000, ByteAt(1), ByteAt(2), ByteAt(3), ByteAt(4), ByteAt(5));
}

bool CDateTimeMN::FromTime(TimeValue t) {
    if (Size() < 6) return false;
    std::tm tm{};
    uint8_t b[6] = {48, 0, 0, 255, 255, 255};
    if (LocalFields(t, tm)) {
        // Example: year 2023 stores 23, while 1999 wraps to 255.
        b[0] = uint8_t(tm.tm_year + 1900 - 2000); // modulo 256
        b[1] = uint8_t(tm.tm_mon + 1);
        b[2] = uint8_t(tm.tm_mday);
        b[3] = uint8_t(tm.tm_hour);
        b[4] = uint8_t(tm.tm_min);
        b[5] = uint8_t(tm.tm_sec);
    }
    // Written only after all six bytes are known, so no partial date is left.
    for (size_t i = 0; i < 6; ++i) SetByteAt(i, b[i]);
    return true;
}

} // namespace corvid
