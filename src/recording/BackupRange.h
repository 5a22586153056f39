// One entry of a backup file's range map (32 bytes): a stretch of card bytes and
// where in which file of the backup set its copy lies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

inline constexpr size_t kBackupRangeSize = 32;
// File positions are 56-bit; the top byte of the same 64-bit value is the file index.
inline constexpr uint64_t kBackupFilePositionMask = (uint64_t{1} << 56) - 1;

class CBackupRange : public CRecord<CBackupRange> {
public:
    CUnitTypeULong cardStart; // card byte position of the first byte (sector × 512)
    CUnitTypeULong cardEnd;   // card byte position of the last byte (inclusive)
    CUnitTypeULong location;  // bits 0-55 file position, bits 56-63 file index
    CUnitTypeULong length;    // bytes of data: cardEnd - cardStart + 1

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.cardStart);
        v.field(s.cardEnd);
        v.field(s.location);
        v.field(s.length);
    }

    uint64_t CardStart() const { return cardStart.Get(); }
    uint64_t CardEnd() const { return cardEnd.Get(); }
    uint64_t Length() const { return length.Get(); }
    uint64_t FilePosition() const { return location.Get() & kBackupFilePositionMask; }
    uint8_t FileIndex() const { return static_cast<uint8_t>(location.Get() >> 56); }
    // file position = card position + displacement.
    int64_t Displacement() const {
        return static_cast<int64_t>(FilePosition()) - static_cast<int64_t>(CardStart());
    }

    // Sets all four fields; the file position keeps its low 56 bits.
    void Set(uint64_t start, uint64_t end, uint64_t filePosition, uint8_t fileIndex, uint64_t bytes);
    // Whether card byte position pos lies in the range (start <= pos <= end).
    bool Holds(uint64_t pos) const { return CardStart() <= pos && pos <= CardEnd(); }
};

} // namespace corvid
