/*
 * Lays a FAT16 file system over the card's first partition and sets its volume label, sector by
 * sector through CCardDevice. Partition1 reads entry 1 of the partition table, PlanFat16 turns its
 * start and length into a layout, and BuildFat16BootSector renders that layout. FormatPartition1
 * then writes the table, the boot sector, the FAT and the root directory, in that order.
 * SetVolumeLabel reads its geometry from the boot sector already on the card, not from a plan.
 */
#include "card/Fat16Volume.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvid {

namespace {

using Sector = std::array<uint8_t, 512>;

void Put16(uint8_t* p, size_t off, uint32_t v) {
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[off + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p, size_t off) {
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}
uint32_t Get16(const uint8_t* p, size_t off) { return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8; }

// Refuses sector numbers that do not fit ReadSector's 32-bit argument. When the device reports a
// size, it also refuses any sector past the end.
bool Read(CCardDevice& d, Sector& s, uint64_t sector) {
    if (sector >= 0xFFFFFFFFull || (d.Device() && sector >= d.Device()->SizeBytes() / 512)) return false;
    return d.ReadSector(s, uint32_t(sector));
}

// Sectors per cluster from the volume size in units of 2000 sectors; the first threshold met wins.
// For V = 1,000,000, q = 500 passes 256, which gives 16.
uint32_t ClusterSize(uint32_t v) {
    const uint32_t q = v / 2000;
    if (q >= 1024) return 64;
    if (q >= 512) return 32;
    if (q >= 256) return 16;
    if (q >= 128) return 8;
    if (q >= 64) return 4;
    if (q >= 32) return 32;
    if (q >= 16) return 16;
    if (q >= 8) return 8;
    if (q >= 4) return 4;
    if (q >= 2) return 2;
    return 1;
}

// The label as the 11 blank-padded bytes of a directory entry name.
std::array<uint8_t, 11> LabelBytes(const std::string& label) {
    std::array<uint8_t, 11> out;
    out.fill(' ');
    for (size_t i = 0; i < label.size() && i < out.size(); ++i) out[i] = uint8_t(label[i]);
    return out;
}

// Partition 1 (B, V) from sector 0, or false.
bool Partition1(CCardDevice& d, Sector& mbr, uint32_t& b, uint32_t& v) {
    if (!Read(d, mbr, 0)) return false;
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) return false;
    const uint8_t* e = mbr.data() + 446;
    if (e[4] == 0) return false;
    b = Get32(e, 8);
    v = Get32(e, 12);
    return b != 0 && v != 0;
}

} // namespace

// Traced for B = 2048, V = 1,000,000: 16 sectors per cluster, n = 62,500, fatSectors = (125,004 +
// 511) / 512 = 245, fatStart 2049, rootStart 2294, dataStart 2326, clusters = (1,000,000 − 278) /
// 16 = 62,482, so ok. An early return leaves ok false but keeps the fields filled so far.
FatLayout PlanFat16(uint32_t b, uint32_t v) {
    FatLayout l;
    l.bootSector = b;
    l.volumeSectors = v;
    l.sectorsPerCluster = ClusterSize(v);
    const uint32_t n = v / l.sectorsPerCluster;
    // n is only an estimate of the cluster count. It sizes the FAT at two bytes per cluster plus
    // four bytes for the two reserved entries.
    if (n < 4086 || n > 65525) return l;
    l.fatSectors = (n * 2 + 4 + 511) / 512;
    l.fatStart = b + 1;
    l.rootStart = l.fatStart + l.fatSectors;
    l.dataStart = l.rootStart + l.rootSectors;
    if (v < 1 + l.fatSectors + l.rootSectors) return l;
    l.clusters = (v - 1 - l.fatSectors - l.rootSectors) / l.sectorsPerCluster;
    if (l.clusters <= 4085) return l;
    l.ok = true;
    return l;
}

std::array<uint8_t, 512> BuildFat16BootSector(const FatLayout& l, uint32_t heads) {
    Sector s{};
    uint8_t* p = s.data();
    const uint8_t jump[3] = {0xEB, 0xFE, 0x90};
    std::memcpy(p, jump, 3);
    std::memcpy(p + 3, "MSDOS5.0", 8);
    Put16(p, 11, 512);
    p[13] = uint8_t(l.sectorsPerCluster);
    Put16(p, 14, 1);
    p[16] = 1;
    Put16(p, 17, 512);
    Put16(p, 19, l.volumeSectors < 65536 ? l.volumeSectors : 0);
    p[21] = 0xF8;
    Put16(p, 22, l.fatSectors);
    Put16(p, 24, 63);
    Put16(p, 26, heads);
    Put32(p, 28, l.bootSector);
    Put32(p, 32, l.volumeSectors < 65536 ? 0 : l.volumeSectors);
    p[36] = 0x80;
    p[38] = 0x29;
    const uint8_t serial[4] = {0x00, 0x00, 0x00, 0xDE};
    std::memcpy(p + 39, serial, 4);
    std::memcpy(p + 43, "NO NAME    FAT     ", 19);
    p[510] = 0x55;
    p[511] = 0xAA;
    return s;
}

// A failed write returns its code at once, and the sectors written before it stay changed. Only
// the metadata up to dataStart is written; the data area keeps its old bytes.
uint8_t FormatPartition1(CCardDevice& d, FatLayout* out) {
    if (!d.IsOpen()) return kWriteNotOpen;
    Sector mbr{};
    uint32_t b = 0, v = 0;
    if (!Partition1(d, mbr, b, v)) return kWriteFailed;
    const FatLayout l = PlanFat16(b, v);
    if (out) *out = l;
    if (!l.ok) return kWriteFailed;
    // Everything the volume's metadata occupies must lie on the card.
    if (d.Device() && uint64_t(l.dataStart) > d.Device()->SizeBytes() / 512) return kWriteFailed;

    mbr[446 + 4] = 0x06; // FAT16 of 65,536 sectors or more
    uint8_t r = d.WriteSector(mbr, 0);
    if (r != kWriteOk) return r;

    // Cylinder geometry of the table: the first entry's end head + 1.
    const uint32_t heads = uint32_t(mbr[446 + 5]) + 1;
    r = d.WriteSector(BuildFat16BootSector(l, heads), b);
    if (r != kWriteOk) return r;

    Sector sec{};
    // The FAT and the root directory lie next to each other from fatStart, so one loop clears
    // both. Only the first FAT sector gets the media byte and the entries for clusters 0 and 1.
    for (uint32_t i = 0; i < l.fatSectors + l.rootSectors; ++i) {
        sec.fill(0);
        if (i == 0) {
            const uint8_t media[4] = {0xF8, 0xFF, 0xFF, 0xFF};
            std::memcpy(sec.data(), media, 4);
        }
        r = d.WriteSector(sec, l.fatStart + i);
        if (r != kWriteOk) return r;
    }
    return kWriteOk;
}

uint8_t SetVolumeLabel(CCardDevice& d, const std::string& label) {
    if (!d.IsOpen()) return kWriteNotOpen;
    Sector mbr{};
    uint32_t b = 0, v = 0;
    if (!Partition1(d, mbr, b, v)) return kWriteFailed;
    Sector boot{};
    if (!Read(d, boot, b)) return kWriteFailed;
    if (boot[510] != 0x55 || boot[511] != 0xAA) return kWriteFailed;
    const uint32_t reserved = Get16(boot.data(), 14);
    const uint32_t fats = boot[16];
    const uint32_t fatSize = Get16(boot.data(), 22);
    const uint32_t rootEntries = Get16(boot.data(), 17);
    // Only a FAT12/16 volume keeps its root directory at a fixed place.
    if (reserved == 0 || fats == 0 || fatSize == 0 || rootEntries == 0) return kWriteFailed;
    const auto name = LabelBytes(label);

    // Each of the two places is compared before it is written, so a second run with the same label
    // writes nothing.
    if (!std::equal(name.begin(), name.end(), boot.begin() + 43)) {
        std::copy(name.begin(), name.end(), boot.begin() + 43);
        const uint8_t r = d.WriteSector(boot, b);
        if (r != kWriteOk) return r;
    }

    const uint64_t rootStart = uint64_t(b) + reserved + uint64_t(fats) * fatSize;
    const uint32_t rootSectors = (rootEntries * 32 + 511) / 512;
    // The existing label entry, else the first free entry.
    int64_t freeSector = -1;
    size_t freeOffset = 0;
    Sector dir{};
    bool endSeen = false;
    // A free slot seen before the label entry is remembered, but the scan goes on, so an existing
    // label entry is rewritten in place rather than a second one added.
    for (uint32_t i = 0; i < rootSectors && !endSeen; ++i) {
        if (!Read(d, dir, rootStart + i)) return kWriteFailed;
        for (size_t off = 0; off < 512; off += 32) {
            const uint8_t first = dir[off];
            const uint8_t attr = dir[off + 11];
            if (first == 0x00 || first == 0xE5) {
                if (freeSector < 0) {
                    freeSector = int64_t(rootStart + i);
                    freeOffset = off;
                }
                if (first == 0x00) { // nothing follows the end mark
                    endSeen = true;
                    break;
                }
                continue;
            }
            if ((attr & 0x0F) == 0x0F || (attr & 0x08) == 0) continue; // long name, or no label
            if (std::equal(name.begin(), name.end(), dir.begin() + off)) return kWriteOk;
            std::copy(name.begin(), name.end(), dir.begin() + off);
            return d.WriteSector(dir, uint32_t(rootStart + i));
        }
    }
    if (freeSector < 0) return kWriteFailed; // a full root directory keeps its entries
    // dir holds whichever sector was read last, so the chosen free sector is read again before it
    // is written.
    if (!Read(d, dir, uint64_t(freeSector))) return kWriteFailed;
    std::fill(dir.begin() + freeOffset, dir.begin() + freeOffset + 32, uint8_t(0));
    std::copy(name.begin(), name.end(), dir.begin() + freeOffset);
    dir[freeOffset + 11] = 0x08;
    return d.WriteSector(dir, uint32_t(freeSector));
}

} // namespace corvid
