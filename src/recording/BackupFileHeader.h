// The 48-byte plain header at the start of every backup file. Everything after it
// (range map and sector copies) is scrambled with the scramble table's entry at the
// header's key index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "record/DateTimeMN.h"
#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

inline constexpr std::string_view kBackupMarker = "BDRBACKUP___";
inline constexpr size_t kBackupHeaderSize = 48;
inline constexpr uint32_t kBackupVersion = 1;

class CBackupFileHeader : public CRecord<CBackupFileHeader> {
public:
    CUnitTypeString marker{12};  // "BDRBACKUP___", no terminating zero
    CUnitTypeUInt version;       // the writer stores 1; readers do not look at it
    CDateTimeMN backupTime;
    CUnitTypeByte keyIndex;      // index into the scramble table
    CUnitTypeByte reserved1;     // 0
    CUnitTypeULong rangeCount;   // readers use the low 32 bits
    CUnitTypeULong fileLength;   // position just after the last range's data
    CUnitTypeULong reserved2;    // 0

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.marker);
        v.field(s.version);
        v.field(s.backupTime);
        v.field(s.keyIndex);
        v.field(s.reserved1);
        v.field(s.rangeCount);
        v.field(s.fileLength);
        v.field(s.reserved2);
    }

    // The marker is exactly "BDRBACKUP___".
    bool IsValid() const;
    // The range count as readers take it (low 32 bits).
    uint32_t RangeCount() const { return static_cast<uint32_t>(rangeCount.Get()); }
    // The scramble byte of everything after the header.
    uint8_t KeyByte() const;
};

} // namespace corvid
