// Segment index records: the start record (tag 0xFFFFD103 first segment of a
// recording, 0xFFFFD105 a continuing segment) and the end and event records
// (0xFFFFD104, 0xFFFFD106) that frame every segment. 516 bytes: the sector and
// the first 4 bytes of the next.
#pragma once

#include <cstdint>

#include "record/DateTimeWF.h"
#include "record/Record.h"
#include "record/Unit.h"
#include "recording/RecordInfo.h"
#include "recording/RecordSettings.h"

namespace corvid {

inline constexpr uint32_t kTagSegmentStart = 0xFFFFD103;
inline constexpr uint32_t kTagSegmentEnd = 0xFFFFD104;
inline constexpr uint32_t kTagSegmentStartNext = 0xFFFFD105;
inline constexpr uint32_t kTagSegmentEndNext = 0xFFFFD106;

class CIndexRecord : public CRecord<CIndexRecord> {
public:
    CUnitTypeUInt tag;              // 0
    CUnitTypeUInt identity;         // 4: recording identity
    CUnitTypeUInt frameCount;       // 8: frames of the segment (end and event records)
    CUnitTypeByte kind;             // 12: 1, 4 continuous; 2, 3, 5 event
    CUnitTypeByte resolution;       // 13: picture size code
    CUnitTypeUShort intervalValue;  // 14: frames per interval unit
    CUnitTypeByte intervalUnit;     // 16: 1 per second, 2 per minute, 3 per hour
    CUnitTypeUShort sampleRateCode; // 17: sound sample rate in 100 Hz
    CUnitTypeUShort u19;            // 19
                                    // 21: gap 1
    CUnitTypeUShort u22;            // 22
    CUnitTypeByte bitsPerSample;    // 24
    CUnitTypeByte channels;         // 25
    CRecordSettings settings;       // 26: the recording's settings block
    CUnitTypeByte extraRecordCount; // 130: event records on each side of the frames
    CUnitTypeByte b131;             // 131
    CUnitTypeByte eventFlag;        // 132: collected into the event bit mask
    CUnitTypeUInt u133;             // 133
    CUnitTypeUInt u137;             // 137
    CUnitTypeShort s141;            // 141
                                    // 143: gap 17
    CUnitTypeByte generation;       // 160
                                    // 161: gap 3
    CRecordInfo info;               // 164
                                    // 275: gap 49
    CUnitTypeString text324{100};   // 324
                                    // 424: gap 12
    CUnitTypeString text436{20};    // 436
                                    // 456: gap 28
    CUnitTypeUInt startSector;      // 484: S of the segment (end and event records)
    CUnitTypeUInt ownSector;        // 488: E (end and event records)
    CDateTimeWF firstTime;          // 492
    CDateTimeWF lastTime;           // 499
                                    // 506: gap 2
    CUnitTypeUInt passNumber;       // 508
    CUnitTypeUInt u512;             // 512: first 4 bytes of the next sector

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.tag);
        v.field(s.identity);
        v.field(s.frameCount);
        v.field(s.kind);
        v.field(s.resolution);
        v.field(s.intervalValue);
        v.field(s.intervalUnit);
        v.field(s.sampleRateCode);
        v.field(s.u19);
        v.gap(1);
        v.field(s.u22);
        v.field(s.bitsPerSample);
        v.field(s.channels);
        v.record(s.settings);
        v.field(s.extraRecordCount);
        v.field(s.b131);
        v.field(s.eventFlag);
        v.field(s.u133);
        v.field(s.u137);
        v.field(s.s141);
        v.gap(17);
        v.field(s.generation);
        v.gap(3);
        v.record(s.info);
        v.gap(49);
        v.field(s.text324);
        v.gap(12);
        v.field(s.text436);
        v.gap(28);
        v.field(s.startSector);
        v.field(s.ownSector);
        v.field(s.firstTime);
        v.field(s.lastTime);
        v.gap(2);
        v.field(s.passNumber);
        v.field(s.u512);
    }

    bool IsStartTag() const { return tag.Get() == kTagSegmentStart || tag.Get() == kTagSegmentStartNext; }
    bool IsEndTag() const { return tag.Get() == kTagSegmentEnd || tag.Get() == kTagSegmentEndNext; }
};

} // namespace corvid
