/*
 * Checks the card layout code by its numbers: the partition table planned for an 8 GB card, head
 * counts and percentage sizes, the FAT16 geometry and boot sector for partition 1, and then
 * formatting and labelling an in-memory card. The expected values follow from the cylinder size,
 * heads × 63 sectors, and from FAT16 rules, as the worked numbers below show.
 */
#include <gtest/gtest.h>

#include <memory>

#include "card/CardDevice.h"
#include "card/Fat16Volume.h"
#include "card/MemoryBlockDevice.h"
#include "card/PartitionTable.h"

namespace corvid {
namespace {

// p[3] is cast before the shift because a promoted uint8_t of 0x80 or more shifted by 24 would
// overflow int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

TEST(PartitionTable, EightGigabyteCardGetsTheRecorderLayout) {
    // 15523840 sectors with 255 heads give 16065-sector cylinders, 966 whole ones; partition 1
    // spans cylinders 0..57, 58 × 16065 − 63 = 931707 sectors after the first track, and partition
    // 2 spans 907 cylinders from 58 to 964.
    const PartitionTablePlan p = PlanRecorderPartitions(15523840);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.heads, 255u);
    EXPECT_EQ(p.start[0], 63u);
    EXPECT_EQ(p.size[0], 931707u);
    EXPECT_EQ(p.start[1], 931770u);
    EXPECT_EQ(p.size[1], 907u * 16065u);
    const uint8_t* e1 = p.sector.data() + 446;
    const uint8_t* e2 = e1 + 16;
    // Entry 1: head 1, sector 1, cylinder 0 .. 57, type 6; entry 2 cylinders 58 .. 964, type 0.
    EXPECT_EQ(e1[1], 1);
    EXPECT_EQ(e1[2], 1);
    EXPECT_EQ(e1[3], 0);
    EXPECT_EQ(e1[4], 0x06);
    EXPECT_EQ(e1[5], 254);
    EXPECT_EQ(e1[6], 63);
    EXPECT_EQ(e1[7], 57);
    EXPECT_EQ(Le32(e1 + 8), 63u);
    EXPECT_EQ(e2[1], 0);
    EXPECT_EQ(e2[3], 58);
    EXPECT_EQ(e2[4], 0x00);
    // Byte 6 packs sector 63 into the low six bits and cylinder bits 8-9 into the top two: 964 >>
    // 8 is 3, so the byte is 0xFF.
    EXPECT_EQ(e2[6], 63 | (964 >> 8) << 6); // bits 8-9 of the last cylinder
    EXPECT_EQ(e2[7], 964 & 0xFF);
    EXPECT_EQ(Le32(e2 + 8), 931770u);
    EXPECT_EQ(Le32(e2 + 12), 14570955u);
    EXPECT_EQ(p.sector[510], 0x55);
    EXPECT_EQ(p.sector[511], 0xAA);
    // Entries 3 and 4 stay all zero.
    for (int i = 446 + 32; i < 510; ++i) EXPECT_EQ(p.sector[i], 0) << i;
}

TEST(PartitionTable, HeadsPercentagesAndEntriesPastTheEnd) {
    struct Case {
        uint64_t total;
        uint32_t heads;
    };
    // Heads double while the cylinders exceed 1024; 256 becomes 255.
    for (const Case c : {Case{1000000, 16}, Case{1100000, 32}, Case{4200000, 128}, Case{8400000, 255},
                         Case{15523840, 255}})
        EXPECT_EQ(PlanPartitionTable(c.total, {0, 0, 0, 0}).heads, c.heads) << c.total;

    // 50 % of the cylinders, then 50 more %: the second reaches past the last cylinder.
    const PartitionTablePlan half = PlanPartitionTable(15523840, {50, 0, 0, 0});
    ASSERT_TRUE(half.ok);
    // Half of the 966 cylinders is 483, less the 63 sectors before partition 1.
    EXPECT_EQ(half.size[0], 966u / 2 * 16065 - 63);
    EXPECT_FALSE(PlanPartitionTable(15523840, {50, 51, 0, 0}).ok);
    // A second partition as large as the whole card cannot fit after the first.
    EXPECT_FALSE(PlanPartitionTable(15523840, {942080, 15523840, 0, 0}).ok);
}

TEST(Fat16, RecorderVolumeNumbers) {
    // 931707 − 1 reserved − 228 FAT − 32 root sectors leaves 931446, which is 58215 whole
    // 16-sector clusters; 58217 two-byte entries need 228 FAT sectors.
    const FatLayout l = PlanFat16(63, 931707);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.sectorsPerCluster, 16u);
    EXPECT_EQ(l.fatSectors, 228u);
    EXPECT_EQ(l.fatStart, 64u);
    EXPECT_EQ(l.rootStart, 292u);
    EXPECT_EQ(l.dataStart, 324u);
    EXPECT_EQ(l.clusters, 58215u);
    // Too few clusters for FAT16.
    EXPECT_FALSE(PlanFat16(63, 4000).ok);

    const auto b = BuildFat16BootSector(l);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 3, 8), "MSDOS5.0");
    EXPECT_EQ(b[13], 16);
    EXPECT_EQ(b[16], 1);
    // The 16-bit total is zero, so the count sits in the 32-bit field at offset 32.
    EXPECT_EQ(b[19] | b[20] << 8, 0);
    EXPECT_EQ(b[22] | b[23] << 8, 228);
    EXPECT_EQ(b[26] | b[27] << 8, 255);
    EXPECT_EQ(Le32(b.data() + 28), 63u);
    EXPECT_EQ(Le32(b.data() + 32), 931707u);
    EXPECT_EQ(b[42], 0xDE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 43, 19), "NO NAME    FAT     ");
}

// A card of 1,000,000 sectors in memory: partition 1 formatted and labelled.
class SmallCard : public testing::Test {
protected:
    void SetUp() override {
        // The 0xA5 fill shows which sectors formatting left untouched.
        mem_ = std::make_shared<MemoryBlockDevice>(std::vector<uint8_t>(size_t(1000000) * 512, 0xA5));
        ASSERT_TRUE(dev_.OpenDevice(mem_));
        plan_ = PlanPartitionTable(1000000, {942080, 1000000 - 942080, 0, 0});
        ASSERT_TRUE(plan_.ok);
        ASSERT_EQ(dev_.WriteSector(plan_.sector, 0), kWriteOk);
    }
    const uint8_t* Sector(uint64_t s) { return mem_->Bytes().data() + s * 512; }

    std::shared_ptr<MemoryBlockDevice> mem_;
    CCardDevice dev_;
    PartitionTablePlan plan_;
};

TEST_F(SmallCard, FormatAndLabelWriteTheVolume) {
    FatLayout l;
    ASSERT_EQ(FormatPartition1(dev_, &l), kWriteOk);
    const uint32_t b = plan_.start[0];
    EXPECT_EQ(Sector(b)[510], 0x55);
    // The FAT opens with the 0xF8 media byte and two reserved entries; byte 4 is cluster 2, still
    // free.
    EXPECT_EQ(Sector(l.fatStart)[0], 0xF8);
    EXPECT_EQ(Sector(l.fatStart)[3], 0xFF);
    EXPECT_EQ(Sector(l.fatStart)[4], 0x00);
    // A zero first byte marks the root folder as empty.
    EXPECT_EQ(Sector(l.rootStart)[0], 0x00);
    EXPECT_EQ(Sector(l.dataStart)[0], 0xA5); // the data area is not touched
    ASSERT_EQ(SetVolumeLabel(dev_), kWriteOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Sector(b)) + 43, 11), "RERUVOZA1  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Sector(l.rootStart)), 11), "RERUVOZA1  ");
    // Attribute 0x08 marks the root entry as the volume label.
    EXPECT_EQ(Sector(l.rootStart)[11], 0x08);

    // Labelling again writes nothing: a read-only medium takes it.
    auto ro = std::make_shared<MemoryBlockDevice>(std::make_shared<std::vector<uint8_t>>(mem_->Bytes()), false);
    CCardDevice r;
    ASSERT_TRUE(r.OpenDevice(ro));
    EXPECT_EQ(SetVolumeLabel(r), kWriteOk);
    EXPECT_EQ(SetVolumeLabel(r, "OTHER"), kWriteProtected);
}

TEST_F(SmallCard, ATableWithoutPartitionOneIsNotFormatted) {
    std::vector<uint8_t> empty(512, 0);
    empty[510] = 0x55;
    empty[511] = 0xAA;
    ASSERT_EQ(dev_.WriteSector(empty, 0), kWriteOk);
    EXPECT_EQ(FormatPartition1(dev_), kWriteFailed);
    // Nothing is written to where partition 1 would start.
    EXPECT_EQ(Sector(63)[0], 0xA5);
}

} // namespace
} // namespace corvid
