// The card header: one full sector at the start of the recorder's partition,
// mirrored in the partition's last sector. It locates the three recording areas,
// holds the recorder's settings, the card password, the model the card was
// prepared for, and the generation and deletion marks.
//
// Unnamed bytes (byteNN) are loaded, summed and stored like the named fields;
// gaps are reserved and neither loaded, summed nor stored.
#pragma once

#include <cstdint>

#include "record/DateTimeMN.h"
#include "record/Record.h"
#include "record/Unit.h"
#include "recording/RecordSettings.h"

namespace corvid {

// "KV_FORMAT_1.01__" followed by one zero byte in a 17-byte field.
inline constexpr const char* kFormatMagic = "KV_FORMAT_1.01__";

class CCardHeader : public CRecord<CCardHeader> {
public:
    CUnitTypeByte generation;          // 0
    CUnitTypeString formatMagic{17};   // 1
    CUnitTypeUShort checksum;          // 18: not itself summed
    CUnitTypeByte paramCount;          // 20: N, 0 or 1
    CUnitTypeByte byte21;              // 21: written 0
    CUnitTypeByte byte22;              // 22: written 0
                                       // 23: gap 9
    CRecordSettings settings;          // 32-135
    CUnitTypeByte passwordSet;         // 136
    CUnitTypeUShort passwordCode;      // 137: (password * 3 + kPasswordOffset) mod 65536
    CUnitTypeByte byte139;             // 139: written 0
    CUnitTypeByte byte140;             // 140: written 0
    CUnitTypeUShort bytes141;          // 141-142: written 0
    CUnitTypeByte historyIntervalUnit; // 143: 0 per second, 1 per minute, 2 per hour
    CUnitTypeUShort historyInterval;   // 144: k, history pictures k+1 per second
    CUnitTypeByte byte146;             // 146: preserved
    CUnitTypeByte byte147;             // 147: preserved
                                       // 148: gap 3
    CUnitTypeByte batteryMode;         // 151: 0 not connected, 2 connected
    CUnitTypeUShort offTimerMinutes;   // 152
    CUnitTypeByte settingSource;       // 154: 0 these settings, 1 DIP switches
    CUnitTypeByte byte155;             // 155-157: written 0
    CUnitTypeByte byte156;
    CUnitTypeByte byte157;
                                       // 158: gap 31
    CUnitTypeByte sensSuddenStart;     // 189
    CUnitTypeByte sensSuddenBrake;     // 190
                                       // 191: gap 255
    CUnitTypeUInt contStart;           // 446
    CUnitTypeUInt contEnd;             // 450
    CUnitTypeUInt eventStart;          // 454
    CUnitTypeUInt eventEnd;            // 458
    CUnitTypeUInt histStart;           // 462
    CUnitTypeUInt histEnd;             // 466: the last data sector
    CDateTimeMN formatTime;            // 470: when the card was formatted
    CUnitTypeUInt modelCode;           // 476: 20 "K-21", 30 "K-22", 255 not set
    CUnitTypeUInt contMark;            // 480
    CUnitTypeUInt eventMark;           // 484
    CUnitTypeUInt histMark;            // 488
    CUnitTypeString formatMagic2{17};  // 492
                                       // 509: gap 2
    CUnitTypeByte generation2;         // 511

    // History capacity class (0-6), set from the loaded fields (see HistoryClass).
    uint8_t historyClass = 0;

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.generation);
        v.field(s.formatMagic);
        v.unsummed(s.checksum);
        v.field(s.paramCount);
        v.field(s.byte21);
        v.field(s.byte22);
        v.gap(9);
        v.record(s.settings);
        v.field(s.passwordSet);
        v.field(s.passwordCode);
        v.field(s.byte139);
        v.field(s.byte140);
        v.field(s.bytes141);
        v.field(s.historyIntervalUnit);
        v.field(s.historyInterval);
        v.field(s.byte146);
        v.field(s.byte147);
        v.gap(3);
        v.field(s.batteryMode);
        v.field(s.offTimerMinutes);
        v.field(s.settingSource);
        v.field(s.byte155);
        v.field(s.byte156);
        v.field(s.byte157);
        v.gap(31);
        v.field(s.sensSuddenStart);
        v.field(s.sensSuddenBrake);
        v.gap(255);
        v.field(s.contStart);
        v.field(s.contEnd);
        v.field(s.eventStart);
        v.field(s.eventEnd);
        v.field(s.histStart);
        v.field(s.histEnd);
        v.field(s.formatTime);
        v.field(s.modelCode);
        v.field(s.contMark);
        v.field(s.eventMark);
        v.field(s.histMark);
        v.field(s.formatMagic2);
        v.gap(2);
        v.field(s.generation2);
    }

    // Sets historyClass from the loaded fields.
    void OnParsed();
};

// MarkDeleted: the deletion marks of the three areas.
void MarkDeleted(CCardHeader& header, uint32_t cont, uint32_t event, uint32_t hist);
// Both generation bytes + 1 (mod 256) and the three marks + 1 (mod 2^32).
void BumpGeneration(CCardHeader& header);
// Both generation bytes and the three marks := 0.
void ResetGeneration(CCardHeader& header);

} // namespace corvid
