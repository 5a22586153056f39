/*
 * Parses a partition's first sector with the boot-sector layout and classifies it from its 55 AA
 * signature, the card-header marks and its 16-bit sectors-per-FAT field.
 */
#include "recording/BootSector.h"

#include <cstring>

namespace corvid {

BootSectorClass ClassifyBootSector(std::span<const uint8_t> sector) {
    BootSectorClass c;
    CBootSector b;
    if (!b.Parse(sector, 0)) return c;
    std::span<const uint8_t> sig = b.signature.Bytes();
    std::span<const uint8_t> jump = b.jump.Bytes();
    std::span<const uint8_t> oem = b.oemName.Bytes();
    const bool signed55aa = sig[0] == 0x55 && sig[1] == 0xAA;
    // The card header counts as a boot sector from its jump and OEM bytes alone, even when its
    // last two bytes are not 55 AA.
    c.isCardHeader = std::memcmp(jump.data() + 1, "KV", 2) == 0 &&
                     std::memcmp(oem.data(), "_FORMAT", 7) == 0;
    if (!signed55aa && !c.isCardHeader) return c;
    c.kind = b.sectorsPerFat.GetValue() != 0 ? BootSectorKind::Fat16Style
                                             : BootSectorKind::Fat32Style;
    return c;
}

} // namespace corvid
