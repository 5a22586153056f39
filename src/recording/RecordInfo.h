// The information block of 111 bytes that frame records (at offset 9) and
// segment index records (at offset 164) carry: times, position, accelerations,
// the event kind and trigger bits, card ID and device ID.
#pragma once

#include <cstdint>

#include "record/DateTimeMN.h"
#include "record/DateTimeWF.h"
#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

class CRecordInfo : public CRecord<CRecordInfo> {
public:
    CUnitTypeByte pictureType;     // 0: 2 = key picture
    CDateTimeWF dateTime;          // 1
    CUnitTypeByte generation;      // 8: the header's generation when written
    CDateTimeMN frameTime;         // 9: the time shown for the frame
    CUnitTypeByte pictureNumber;   // 15: 0 for the frame's main picture
    CUnitTypeByte resolution;      // 16: picture size code
    CUnitTypeUShort u17;           // 17
    CUnitTypeByte b19;             // 19
    CUnitTypeUShort u20;           // 20
    CUnitTypeUShort u22;           // 22
                                   // 24: gap 1
    CUnitTypeByte b25;             // 25
    CUnitTypeUShort u26;           // 26
                                   // 28: gap 1
    CUnitTypeUShort gpsStatus;     // 29: bit 0 position valid
    CUnitTypeUInt latitude;        // 31: signed, 1/600000 degree, Tokyo datum
    CUnitTypeUInt longitude;       // 35: signed, 1/600000 degree, Tokyo datum
    CUnitTypeShort height;         // 39
    CUnitTypeUInt speed;           // 41: cm/s
    CUnitTypeUInt heading;         // 45: 1/100000 degree
    CUnitTypeByte b49;             // 49
    CUnitTypeUShort u50;           // 50
                                   // 52: gap 2
    CUnitTypeByte b54;             // 54
    CUnitTypeByte eventKind;       // 55: bits 0x65 triggering record, 0x04 one-touch
                                   // 56: gap 3
    CUnitTypeByte b59;             // 59
                                   // 60: gap 1
    CUnitTypeShort accX;           // 61: thousandths of G
    CUnitTypeShort accY;           // 63
    CUnitTypeShort accZ;           // 65
    CUnitTypeByte triggerLow;      // 67
    CUnitTypeByte triggerHigh;     // 68
                                   // 69: gap 2
    CUnitTypeShort s71;            // 71
    CUnitTypeShort s73;            // 73
    CUnitTypeShort s75;            // 75
    CUnitTypeString cardId{24};    // 77: CP932
    CUnitTypeString deviceId{10};  // 101: CP932

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.pictureType);
        v.field(s.dateTime);
        v.field(s.generation);
        v.field(s.frameTime);
        v.field(s.pictureNumber);
        v.field(s.resolution);
        v.field(s.u17);
        v.field(s.b19);
        v.field(s.u20);
        v.field(s.u22);
        v.gap(1);
        v.field(s.b25);
        v.field(s.u26);
        v.gap(1);
        v.field(s.gpsStatus);
        v.field(s.latitude);
        v.field(s.longitude);
        v.field(s.height);
        v.field(s.speed);
        v.field(s.heading);
        v.field(s.b49);
        v.field(s.u50);
        v.gap(2);
        v.field(s.b54);
        v.field(s.eventKind);
        v.gap(3);
        v.field(s.b59);
        v.gap(1);
        v.field(s.accX);
        v.field(s.accY);
        v.field(s.accZ);
        v.field(s.triggerLow);
        v.field(s.triggerHigh);
        v.gap(2);
        v.field(s.s71);
        v.field(s.s73);
        v.field(s.s75);
        v.field(s.cardId);
        v.field(s.deviceId);
    }

    uint16_t TriggerBits() const { return uint16_t(triggerLow.Get() | (triggerHigh.Get() << 8)); }
    // The frame time as a time value (the null time when its bytes are impossible).
    TimeValue FrameTimeValue() const { return frameTime.ToTime(); }
};

inline constexpr size_t kRecordInfoSize = 111;

} // namespace corvid
