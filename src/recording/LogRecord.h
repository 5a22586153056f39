// History log records: 256 bytes, two per sector of the history area. One log
// record describes one moment of a history recording (position, speed,
// accelerations, trigger bits) and names the picture record that the recorder
// took for it from the video areas. The history index record (tag 0xFFFFE302)
// shares the slot size and may stand in the first half of the area's first
// sector.
#pragma once

#include <cstdint>
#include <span>

#include "record/DateTimeMN.h"
#include "record/DateTimeWF.h"
#include "record/GPSTimeWR.h"
#include "record/Record.h"
#include "record/SatInfo.h"
#include "record/TimeValue.h"
#include "record/Unit.h"

namespace corvid {

inline constexpr uint32_t kTagLogFirst = 0xFFFFE201;   // first record of a history recording
inline constexpr uint32_t kTagLogNext = 0xFFFFE202;    // any later record
inline constexpr uint32_t kLogTrailer = 0xFFFFE203;
inline constexpr uint32_t kTagHistoryIndex = 0xFFFFE302;
inline constexpr uint32_t kHistoryIndexTrailer = 0xFFFFE303;
inline constexpr size_t kLogRecordSize = 256;
inline constexpr uint32_t kNoLogSector = 0xFFFFFFFF;

class CLogRecord : public CRecord<CLogRecord> {
public:
    CUnitTypeUInt tag;                 // 0
    CUnitTypeByte slot1a;              // 4: picture slot 1
    CUnitTypeByte slot1b;              // 5
    CUnitTypeUInt picture1Sequence;    // 6: frame sequence of the named picture record
    CUnitTypeUInt picture1Sector;      // 10: 0 = slot empty
    CDateTimeMN picture1Time;          // 14
    CUnitTypeByte slot2a;              // 20: picture slot 2
    CUnitTypeByte slot2b;              // 21
    CUnitTypeUInt picture2Sequence;    // 22
    CUnitTypeUInt picture2Sector;      // 26: 0 = slot empty
    CDateTimeMN picture2Time;          // 30
    CUnitTypeByte b36;                 // 36
    CUnitTypeByte gpsStatus;           // 37: bit 1 GPS time and position valid
    CGPSTimeWR gpsTime;                // 38
    CUnitTypeUInt latitude;            // 46: signed, 1/600000 degree, Tokyo datum
    CUnitTypeUInt longitude;           // 50: signed, 1/600000 degree, Tokyo datum
    CUnitTypeUInt speed;               // 54: cm/s
    CUnitTypeUInt heading;             // 58: 1/100000 degree
    CUnitTypeUInt height;              // 62: signed, raw height
    CUnitTypeUInt u66;                 // 66
    CUnitTypeByte b70;                 // 70
    CUnitTypeByte b71;                 // 71
    CSatInfo satellites[8];            // 72: 8 × (5 bytes + 1 unused byte)
    CUnitTypeByte satellitePad[8];
                                       // 120: gap 10
    CUnitTypeString cardId{24};        // 130: CP932
    CUnitTypeString deviceId{10};      // 154: CP932
                                       // 164: gap 2
    CUnitTypeByte triggerLow;          // 166
    CUnitTypeByte triggerHigh;         // 167
    CUnitTypeByte b168;                // 168
    CUnitTypeUShort u169;              // 169
                                       // 171: gap 1
    CUnitTypeShort accX;               // 172: thousandths of G
    CUnitTypeShort accY;               // 174
    CUnitTypeShort accZ;               // 176
    CUnitTypeUInt backLinks[5];        // 178..194: shortest (index 0, the record just before) to longest
    CUnitTypeUInt passNumber;          // 198
    CUnitTypeUInt recordSequence;      // 202
    CUnitTypeUInt firstRecordSector;   // 206: sector of the recording's first record
    CUnitTypeByte generation;          // 210
    CDateTimeWF dateTime;              // 211
    CUnitTypeShort s218[6];            // 218
                                       // 230: gap 22
    CUnitTypeUInt trailer;             // 252

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.tag);
        v.field(s.slot1a);
        v.field(s.slot1b);
        v.field(s.picture1Sequence);
        v.field(s.picture1Sector);
        v.field(s.picture1Time);
        v.field(s.slot2a);
        v.field(s.slot2b);
        v.field(s.picture2Sequence);
        v.field(s.picture2Sector);
        v.field(s.picture2Time);
        v.field(s.b36);
        v.field(s.gpsStatus);
        v.field(s.gpsTime);
        v.field(s.latitude);
        v.field(s.longitude);
        v.field(s.speed);
        v.field(s.heading);
        v.field(s.height);
        v.field(s.u66);
        v.field(s.b70);
        v.field(s.b71);
        for (int i = 0; i < 8; ++i) {
            v.record(s.satellites[i]);
            v.field(s.satellitePad[i]);
        }
        v.gap(10);
        v.field(s.cardId);
        v.field(s.deviceId);
        v.gap(2);
        v.field(s.triggerLow);
        v.field(s.triggerHigh);
        v.field(s.b168);
        v.field(s.u169);
        v.gap(1);
        v.field(s.accX);
        v.field(s.accY);
        v.field(s.accZ);
        for (auto& link : s.backLinks) v.field(link);
        v.field(s.passNumber);
        v.field(s.recordSequence);
        v.field(s.firstRecordSector);
        v.field(s.generation);
        v.field(s.dateTime);
        for (auto& x : s.s218) v.field(x);
        v.gap(22);
        v.field(s.trailer);
    }

    // Parses the 256 bytes at the start of buf as the record read from `sector`.
    // True when the record is valid (tag 0xFFFFE201 or 0xFFFFE202 with its trailer).
    bool Parse(std::span<const uint8_t> buf, uint32_t sector);
    // Parses half 0 (bytes 0-255) or half 1 (bytes 256-511) of a sector buffer.
    bool ParseHalf(std::span<const uint8_t> sectorBuf, uint32_t sector, uint8_t half);
    // Clears every field: sector kNoLogSector, not valid.
    void Reset();

    void OnParsed();
    bool IsValid() const { return valid; }

    // Parsed state.
    bool valid = false;
    uint32_t sector = kNoLogSector;   // the sector the record was read from
    uint8_t half = 0;                 // 0 first, 1 second record of its sector
    double latitudeDeg = 0, longitudeDeg = 0, heightM = 0;   // WGS 84
    double speedKmh = 0, headingDeg = 0;
    TimeValue time = kNullTime;
    // A history index record keeps its pass number (offset 4) and record sequence
    // (offset 8) here; both 0 for any other record.
    uint32_t indexPass = 0, indexSequence = 0;

    uint16_t TriggerBits() const { return uint16_t(triggerLow.Get() | (triggerHigh.Get() << 8)); }
    bool GpsValid() const { return (gpsStatus.Get() & 0x02) != 0; }
};

// Tag 0xFFFFE201, trailer 0xFFFFE203 and the first-record sector equal to the
// sector the record was read from.
bool IsStartRecord(const CLogRecord& r);
// A continuation record (tag 0xFFFFE202 with its trailer) or a start record.
bool IsValidRecord(const CLogRecord& r);
// Tags 0xFFFFE302 and 0xFFFFE303.
bool IsHistoryIndexRecord(const CLogRecord& r);
// The pass number and record sequence of a log record, or of a history index
// record in its place.
uint32_t LogPass(const CLogRecord& r);
uint32_t LogSequence(const CLogRecord& r);

} // namespace corvid
