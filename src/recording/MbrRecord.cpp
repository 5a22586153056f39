/*
 * Tells a partition table from a FAT boot sector and counts the partitions in use.
 */
#include "recording/MbrRecord.h"

#include <cstring>

namespace corvid {

bool CMbrRecord::IsValidMbr() const {
    std::span<const uint8_t> sig = signature.Bytes();
    if (sig.size() != 2 || sig[0] != 0x55 || sig[1] != 0xAA) return false;
    std::span<const uint8_t> code = bootCode.Bytes();
    // FAT boot sectors also end in 55 AA; their type text sits at 54 (FAT12/16) or 82 (FAT32).
    for (size_t off : {size_t(54), size_t(82)})
        if (code.size() >= off + 3 && std::memcmp(code.data() + off, "FAT", 3) == 0) return false;
    return true;
}

int CMbrRecord::PartitionCount() const {
    int n = 0;
    for (const CPartitionEntry& e : entries) {
        // Counting stops at the first empty entry.
        if (e.sectorCount.GetValue() == 0) break;
        ++n;
    }
    return n;
}

} // namespace corvid
