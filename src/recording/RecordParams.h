// The recording-parameter record: one sector after the header (and mirrored
// before the header's copy at the partition's end). Its fields sit at the same
// sector offsets as the header fields of the same name; it is loaded from and
// stored to its sector from byte 20 on, and bytes 0-19 are never touched.
#pragma once

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

class CRecordParams : public CRecord<CRecordParams> {
public:
    CUnitTypeByte byte20;             // 20: written 1
    CUnitTypeByte byte21;             // 21: written 1 (record number on a fresh card)
    CUnitTypeByte byte22;             // 22: written 1
                                      // 23: gap 9
    CUnitTypeByte settingsKind;       // 32: written 2
    CUnitTypeByte contResolution;     // 33
    CUnitTypeUShort contBitrate;      // 34
    CUnitTypeByte contRateUnit;       // 36
    CUnitTypeUShort contRate;         // 37
                                      // 39: gap 2
    CUnitTypeByte preResolution;      // 41
    CUnitTypeUShort preBitrate;       // 42
    CUnitTypeByte preRateUnit;        // 44
    CUnitTypeUShort preRate;          // 45
    CUnitTypeUShort preFrames;        // 47
    CUnitTypeByte postResolution;     // 49
    CUnitTypeUShort postBitrate;      // 50
    CUnitTypeByte postRateUnit;       // 52
    CUnitTypeUShort postRate;         // 53
    CUnitTypeUShort postFrames;       // 55
                                      // 57: gap 22
    CUnitTypeByte byte79;             // 79: written 0
                                      // 80: gap 2
    CUnitTypeByte byte82;             // 82: written 0
                                      // 83: gap 57
    CUnitTypeByte byte140;            // 140: written 0
    CUnitTypeUShort bytes141;         // 141-142: written 0
                                      // 143: gap 369 (to the end of the sector)

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.byte20);
        v.field(s.byte21);
        v.field(s.byte22);
        v.gap(9);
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
        v.gap(22);
        v.field(s.byte79);
        v.gap(2);
        v.field(s.byte82);
        v.gap(57);
        v.field(s.byte140);
        v.field(s.bytes141);
        v.gap(369);
    }
};

// Sector offset at which a parameter record is loaded and stored.
inline constexpr size_t kParamsOffset = 20;

} // namespace corvid
