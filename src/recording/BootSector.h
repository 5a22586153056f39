// The first sector of a partition, read with the published FAT12/16 boot-sector
// layout, and its classification: a boot sector when it ends with 55 AA or when it
// is the recorder's card header ("KV" at 1-2, "_FORMAT" at 3-9); FAT16-style when
// its 16-bit sectors-per-FAT field is non-zero, otherwise FAT32-style.
#pragma once

#include <cstdint>
#include <span>

#include "record/Record.h"
#include "record/Unit.h"

namespace corvid {

class CBootSector : public CRecord<CBootSector> {
public:
    CUnitTypeVL jump{3};               // 0
    CUnitTypeVL oemName{8};            // 3
    CUnitTypeVL bytesPerSector{2};     // 11
    CUnitTypeVL sectorsPerCluster{1};  // 13
    CUnitTypeVL reservedSectors{2};    // 14
    CUnitTypeVL fatCount{1};           // 16
    CUnitTypeVL rootEntries{2};        // 17
    CUnitTypeVL totalSectors16{2};     // 19
    CUnitTypeVL media{1};              // 21
    CUnitTypeVL sectorsPerFat{2};      // 22
    CUnitTypeVL sectorsPerTrack{2};    // 24
    CUnitTypeVL heads{2};              // 26
    CUnitTypeVL hiddenSectors{4};      // 28
    CUnitTypeVL totalSectors32{4};     // 32
    CUnitTypeVL driveNumber{1};        // 36
    CUnitTypeVL reserved{1};           // 37
    CUnitTypeVL bootSignature{1};      // 38
    CUnitTypeVL volumeId{4};           // 39
    CUnitTypeVL volumeLabel{11};       // 43
    CUnitTypeVL fileSystemType{8};     // 54
    CUnitTypeVL bootCode{448};         // 62
    CUnitTypeVL signature{2};          // 510

    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.jump);
        v.field(s.oemName);
        v.field(s.bytesPerSector);
        v.field(s.sectorsPerCluster);
        v.field(s.reservedSectors);
        v.field(s.fatCount);
        v.field(s.rootEntries);
        v.field(s.totalSectors16);
        v.field(s.media);
        v.field(s.sectorsPerFat);
        v.field(s.sectorsPerTrack);
        v.field(s.heads);
        v.field(s.hiddenSectors);
        v.field(s.totalSectors32);
        v.field(s.driveNumber);
        v.field(s.reserved);
        v.field(s.bootSignature);
        v.field(s.volumeId);
        v.field(s.volumeLabel);
        v.field(s.fileSystemType);
        v.field(s.bootCode);
        v.field(s.signature);
    }
};

enum class BootSectorKind : uint8_t {
    NotBoot = 0,
    Fat16Style = 1, // sectors-per-FAT (offset 22) non-zero
    Fat32Style = 2,
};

struct BootSectorClass {
    BootSectorKind kind = BootSectorKind::NotBoot;
    bool isCardHeader = false; // "KV" + "_FORMAT" at bytes 1-9
    bool IsBoot() const { return kind != BootSectorKind::NotBoot; }
};

// Classifies a sector; a buffer shorter than one sector is not a boot sector.
BootSectorClass ClassifyBootSector(std::span<const uint8_t> sector);

} // namespace corvid
