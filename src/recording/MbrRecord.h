// The card's partition table (sector 0), in the published MBR layout: 446 bytes
// of boot code, four 16-byte partition entries and the 55 AA signature.
#pragma once

#include <cstdint>
#include <span>

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

class CPartitionEntry : public CRecord<CPartitionEntry> {
public:
    CUnitTypeVL status{1};
    CUnitTypeVL chsStart{3};
    CUnitTypeVL type{1};
    CUnitTypeVL chsEnd{3};
    CUnitTypeVL firstSector{4};
    CUnitTypeVL sectorCount{4};

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.status);
        v.field(s.chsStart);
        v.field(s.type);
        v.field(s.chsEnd);
        v.field(s.firstSector);
        v.field(s.sectorCount);
    }
};

class CMbrRecord : public CRecord<CMbrRecord> {
public:
    CUnitTypeVL bootCode{446};
    CPartitionEntry entries[4];
    CUnitTypeVL signature{2};

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.bootCode);
        for (auto& e : s.entries) v.record(e);
        v.field(s.signature);
    }

    // Signature 55 AA, and the sector is not itself a FAT boot sector ("FAT" at
    // neither offset 54 nor offset 82).
    bool IsValidMbr() const;
    // Number of leading entries with a non-zero sector count.
    int PartitionCount() const;
};

} // namespace corvid
