/*
 * Plans the card's two partitions on a 63-sector-per-track geometry, builds the MBR from that
 * plan, and formats partition 1 as FAT16. PlanPartitions must run first: BuildMbr and WriteFat16
 * only read its heads, starts and sizes, and these are meaningful only when ok is true.
 */
#include "DiskLayout.h"

#include <cstring>
#include <vector>

namespace corvid::mkcard {

namespace {
constexpr uint32_t kPartition1Request = 942080;

// Fills a 16-byte MBR entry; the sector byte carries the top two cylinder bits in its bits 6 and
// 7, with sector 1 at the first cylinder and 63 at the last.
void PutEntry(uint8_t* e, uint32_t heads, uint32_t firstCyl, uint32_t lastCyl, uint32_t startHead, uint8_t type,
              uint32_t start, uint32_t size)
{
    Put8(e, 0, 0);
    Put8(e, 1, startHead);
    Put8(e, 2, 1 | (((firstCyl >> 8) & 3) << 6));
    Put8(e, 3, firstCyl & 0xFF);
    Put8(e, 4, type);
    Put8(e, 5, heads - 1);
    Put8(e, 6, 63 | (((lastCyl >> 8) & 3) << 6));
    Put8(e, 7, lastCyl & 0xFF);
    Put32(e, 8, start);
    Put32(e, 12, size);
}
}  // namespace

PartitionPlan PlanPartitions(uint64_t total)
{
    PartitionPlan p;
    uint32_t h = 16;
    // Doubles the heads from 16 until at most 1024 cylinders remain; 256 heads become 255, the
    // largest a head byte can count. For 3,842,048 sectors: 16 and 32 heads leave too many
    // cylinders, 64 heads leave 952.
    while (total / h / 63 > 1024 && h < 256)
        h *= 2;
    if (h == 256)
        h = 255;
    p.heads = h;
    const uint64_t y = 63ull * h;
    const uint64_t cylinders = total / y;
    if (total <= kPartition1Request)
        return p;
    // With 64 heads a cylinder is 4032 sectors, so the 942,080 requested give c1 = 233 cylinders
    // (939,456 sectors).
    const uint64_t c1 = kPartition1Request / y;
    const uint64_t c2 = (total - kPartition1Request) / y;
    if (c1 == 0 || c2 == 0 || c1 + c2 >= cylinders + 1 || c1 + c2 > cylinders)
        return p;
    // Partition 1 begins after the first track, so its size loses 63 sectors; partition 2 starts
    // on the cylinder boundary at c1 × y.
    p.start[0] = 63;
    p.size[0] = static_cast<uint32_t>(c1 * y - 63);
    p.start[1] = static_cast<uint32_t>(c1 * y);
    p.size[1] = static_cast<uint32_t>(c2 * y);
    p.ok = true;
    return p;
}

Sector BuildMbr(const PartitionPlan& plan)
{
    Sector s{};
    const uint32_t y = 63 * plan.heads;
    // Adds the 63 skipped sectors back to recover partition 1's whole cylinder count.
    const uint32_t c1 = (plan.size[0] + 63) / y;
    const uint32_t c2 = plan.size[1] / y;
    PutEntry(s.data() + 446, plan.heads, 0, c1 - 1, 1, 0x06, plan.start[0], plan.size[0]);
    PutEntry(s.data() + 462, plan.heads, c1, c1 + c2 - 1, 0, 0x00, plan.start[1], plan.size[1]);
    Put8(s.data(), 510, 0x55);
    Put8(s.data(), 511, 0xAA);
    return s;
}

bool WriteFat16(SparseImage& image, const PartitionPlan& plan)
{
    const uint32_t b = plan.start[0], v = plan.size[0];
    // The cluster size is chosen from the volume's sectors / 2000; for 939,393 sectors q is 469,
    // giving 16-sector clusters and n = 58,712.
    const uint32_t q = v / 2000;
    uint32_t cluster = q >= 1024 ? 64 : q >= 512 ? 32 : q >= 256 ? 16 : q >= 128 ? 8 : q >= 64 ? 4
                     : q >= 32 ? 32 : q >= 16 ? 16 : q >= 8 ? 8 : q >= 4 ? 4 : q >= 2 ? 2 : 1;
    const uint32_t n = v / cluster;
    // 4086..65525 clusters is the range a FAT16 volume must have.
    if (n < 4086 || n > 65525)
        return false;
    // Two bytes per cluster plus four for the two reserved entries, rounded up to sectors: 58,712
    // clusters need 230 sectors.
    const uint32_t fatSectors = (n * 2 + 4 + 511) / 512;
    const uint32_t rootSectors = 32;
    // After the reserved sector, the FAT and 32 sectors of 512 root entries, the data area must
    // still hold more than 4085 clusters.
    if ((v - 1 - fatSectors - rootSectors) / cluster <= 4085)
        return false;

    Sector boot{};
    uint8_t* p = boot.data();
    const uint8_t jump[3] = {0xEB, 0xFE, 0x90};
    PutBytes(p, 0, jump, 3);
    PutBytes(p, 3, "MSDOS5.0", 8);
    Put16(p, 11, 512);
    Put8(p, 13, cluster);
    Put16(p, 14, 1);
    Put8(p, 16, 1);
    Put16(p, 17, 512);
    // The 16-bit total-sector field is used only below 65536; otherwise it is 0 and the 32-bit
    // field at offset 32 holds the count.
    Put16(p, 19, v < 65536 ? v : 0);
    Put8(p, 21, 0xF8);
    Put16(p, 22, fatSectors);
    Put16(p, 24, 63);
    Put16(p, 26, plan.heads);
    // The hidden-sector count is the partition's first sector.
    Put32(p, 28, b);
    Put32(p, 32, v < 65536 ? 0 : v);
    Put8(p, 36, 0x80);
    Put8(p, 38, 0x29);
    const uint8_t serial[4] = {0x00, 0x00, 0x00, 0xDE};
    PutBytes(p, 39, serial, 4);
    // Formatting ends by setting the volume label, which the platform stores in
    // the boot sector as well as in the root directory.
    PutBytes(p, 43, "RERUVOZA1  FAT     ", 19);
    Put8(p, 510, 0x55);
    Put8(p, 511, 0xAA);
    if (!image.Write(b, p))
        return false;

    Sector fat{};
    // The first two FAT entries hold the media byte 0xF8 and the end mark; every cluster after
    // them starts free.
    const uint8_t media[4] = {0xF8, 0xFF, 0xFF, 0xFF};
    PutBytes(fat.data(), 0, media, 4);
    if (!image.Write(b + 1, fat.data()))
        return false;

    // The root directory's first entry carries the volume label.
    Sector root{};
    PutBytes(root.data(), 0, "RERUVOZA1  ", 11);
    Put8(root.data(), 11, 0x08);
    return image.Write(b + 1 + fatSectors, root.data());
}

}  // namespace corvid::mkcard
