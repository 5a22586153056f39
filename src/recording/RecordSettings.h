// The recorder's settings block: 104 bytes inside the card header, from header
// offset 32 to 135. Offsets in the comments are header offsets. Unnamed bytes
// (byteNN) are carried as stored or set to the fixed values the recorder expects;
// gaps are reserved and neither loaded nor stored.
#pragma once

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

class CRecordSettings : public CRecord<CRecordSettings> {
public:
    CUnitTypeByte settingsKind;       // 32: written 2
    CUnitTypeByte contResolution;     // 33: picture size code (11, 19, 20, 21)
    CUnitTypeUShort contBitrate;      // 34
    CUnitTypeByte contRateUnit;       // 36: 1 per second, 2 per minute, 3 per hour
    CUnitTypeUShort contRate;         // 37
                                      // 39: gap 2
    CUnitTypeByte preResolution;      // 41
    CUnitTypeUShort preBitrate;       // 42
    CUnitTypeByte preRateUnit;        // 44: written 1
    CUnitTypeUShort preRate;          // 45
    CUnitTypeUShort preFrames;        // 47
    CUnitTypeByte postResolution;     // 49
    CUnitTypeUShort postBitrate;      // 50
    CUnitTypeByte postRateUnit;       // 52: written 1
    CUnitTypeUShort postRate;         // 53
    CUnitTypeUShort postFrames;       // 55
    CUnitTypeByte byte57;             // 57: preserved
    CUnitTypeByte overwriteCont;      // 58: 1 OFF, 2 ON
    CUnitTypeByte overwriteEvent;     // 59
    CUnitTypeByte overwriteHist;      // 60
    CUnitTypeByte byte61;             // 61: written 1
    CUnitTypeByte recordMode;         // 62: 1 continuous, 2 event, 3 both
    CUnitTypeByte audio;              // 63: 1 sound recorded, 2 not
    CUnitTypeUShort bytes64;          // 64-65: written 0
    CUnitTypeUShort bytes66;          // 66-67: preserved
                                      // 68: gap 1
    CUnitTypeUShort sensorFlags;      // 69: bit 8 G-sensor recording; bit 10 set, bit 13 cleared on apply
    CUnitTypeByte sensForm;           // 71
    CUnitTypeByte sensImpact;         // 72
    CUnitTypeByte sensStartBrake;     // 73
    CUnitTypeByte sensSteering;       // 74
    CUnitTypeByte byte75;             // 75-78: four single bytes, preserved
    CUnitTypeByte byte76;
    CUnitTypeByte byte77;
    CUnitTypeByte byte78;
    CUnitTypeByte byte79;             // 79: written 0
    CUnitTypeByte beep;               // 80: 0 off, non-zero on (3 written)
    CUnitTypeByte byte81;             // 81: written 1
    CUnitTypeByte byte82;             // 82: written 0
                                      // 83: gap 1
    CUnitTypeByte batteryFlags;       // 84: bit 0 multi-battery connected
    CUnitTypeByte byte85;             // 85: written 0
    CUnitTypeByte byte86;             // 86: preserved
    CUnitTypeByte byte87;             // 87: preserved
    CUnitTypeByte carPulseType;       // 88: vehicle speed-pulse type
    CUnitTypeByte byte89;             // 89: written 0
                                      // 90: gap 12
    CUnitTypeString cardId{24};       // 102: SD card ID, CP932, zero-padded
    CUnitTypeString text126{10};      // 126: text field, preserved

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.settingsKind);
        v.field(s.contResolution);
        v.field(s.contBitrate);
        v.field(s.contRateUnit);
        v.field(s.contRate);
        v.gap(2);
        v.field(s.preResolution);
        v.field(s.preBitrate);
        v.field(s.preRateUnit);
        v.field(s.preRate);
        v.field(s.preFrames);
        v.field(s.postResolution);
        v.field(s.postBitrate);
        v.field(s.postRateUnit);
        v.field(s.postRate);
        v.field(s.postFrames);
        v.field(s.byte57);
        v.field(s.overwriteCont);
        v.field(s.overwriteEvent);
        v.field(s.overwriteHist);
        v.field(s.byte61);
        v.field(s.recordMode);
        v.field(s.audio);
        v.field(s.bytes64);
        v.field(s.bytes66);
        v.gap(1);
        v.field(s.sensorFlags);
        v.field(s.sensForm);
        v.field(s.sensImpact);
        v.field(s.sensStartBrake);
        v.field(s.sensSteering);
        v.field(s.byte75);
        v.field(s.byte76);
        v.field(s.byte77);
        v.field(s.byte78);
        v.field(s.byte79);
        v.field(s.beep);
        v.field(s.byte81);
        v.field(s.byte82);
        v.gap(1);
        v.field(s.batteryFlags);
        v.field(s.byte85);
        v.field(s.byte86);
        v.field(s.byte87);
        v.field(s.carPulseType);
        v.field(s.byte89);
        v.gap(12);
        v.field(s.cardId);
        v.field(s.text126);
    }
};

// Offset of the settings block in the header sector, and its stored size.
inline constexpr size_t kSettingsOffset = 32;
inline constexpr size_t kSettingsSize = 104;

} // namespace corvid
