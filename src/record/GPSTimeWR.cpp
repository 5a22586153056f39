/*
 * Converts the GPS receiver's date-time field, whose year is 16-bit little-endian, to and from
 * TimeValue through MakeValidTime and LocalFields.
 */
#include "record/GPSTimeWR.h"

namespace corvid {

TimeValue CGPSTimeWR::ToTime() const {
    if (Size() < 7) return kNullTime;
    // Example: bytes 0xE7, 0x07 give 0x07E7 = 2023.
    int year = ByteAt(0) | (ByteAt(1) << 8);
    return MakeValidTime(year, ByteAt(2), ByteAt(3), ByteAt(4), ByteAt(5), ByteAt(6));
}

bool CGPSTimeWR::FromTime(TimeValue t) {
    if (Size() < 7) return false;
    std::tm tm{};
    uint16_t year = 0;
    uint8_t b[5] = {0, 0, 255, 255, 255};
    if (LocalFields(t, tm)) {
        year = uint16_t(tm.tm_year + 1900);
        b[0] = uint8_t(tm.tm_mon + 1);
        b[1] = uint8_t(tm.tm_mday);
        b[2] = uint8_t(tm.tm_hour);
        b[3] = uint8_t(tm.tm_min);
        b[4] = uint8_t(tm.tm_sec);
    }
    // Low byte first, matching the read in ToTime.
    SetByteAt(0, uint8_t(year));
    SetByteAt(1, uint8_t(year >> 8));
    for (size_t i = 0; i < 5; ++i) SetByteAt(2 + i, b[i]);
    return true;
}

} // namespace corvid
