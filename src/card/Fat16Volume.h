// The FAT file system of the card's first partition: a FAT16 volume with one FAT,
// 512 root entries and clusters sized from the volume, as the recorder expects,
// and the volume label "RERUVOZA1" in the boot sector and the root directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "card/CardDevice.h"

namespace corvid {

inline constexpr const char* kCardVolumeLabel = "RERUVOZA1";

struct FatLayout {
    bool ok = false;
    uint32_t bootSector = 0;        // B, the partition's first sector
    uint32_t volumeSectors = 0;     // V
    uint32_t sectorsPerCluster = 0;
    uint32_t fatSectors = 0;
    uint32_t rootSectors = 32;
    uint32_t fatStart = 0;          // B + 1
    uint32_t rootStart = 0;
    uint32_t dataStart = 0;
    uint32_t clusters = 0;          // data clusters after the FAT and the root directory
};

// Plans the volume for a partition of V sectors at B. Fails for a volume that
// would not be FAT16.
FatLayout PlanFat16(uint32_t bootSector, uint32_t volumeSectors);

// The boot sector of a fresh volume (label "NO NAME", serial 00 00 00 DE).
std::array<uint8_t, 512> BuildFat16BootSector(const FatLayout& layout, uint32_t heads = 255);

// Result of the volume format and the label update: kWriteOk, kWriteFailed,
// kWriteProtected, or kWriteNotOpen. Read failures and a table that does not
// describe partition 1 give kWriteFailed.
//
// Formats partition 1 of the card's partition table: the table must end with
// 55 AA and entry 1 must carry a type; the entry's type becomes 0x06, then the boot
// sector, the FAT (F8 FF FF FF, the rest zero) and the zeroed root directory are
// written.
uint8_t FormatPartition1(CCardDevice& device, FatLayout* layoutOut = nullptr);

// Sets the volume label of partition 1 in its boot sector (bytes 43-53) and in the
// root directory's label entry (the existing one, else the first free entry).
// Sectors that already hold the label are not written.
uint8_t SetVolumeLabel(CCardDevice& device, const std::string& label = kCardVolumeLabel);

} // namespace corvid
