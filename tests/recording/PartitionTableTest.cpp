/*
 * Checks partition table reading and boot sector classification on sectors made by the test card
 * builder. Entries are read at fixed places, and the partition count stops at the first empty
 * entry. A table is rejected without its signature, or when FAT text sits where a FAT boot sector
 * keeps it. Sectors are sorted into FAT16-style, FAT32-style or no boot sector, with a separate
 * card-header flag.
 */
#include <gtest/gtest.h>

#include "recording/BootSector.h"
#include "recording/MbrRecord.h"
#include "recording/CardImageBuilder.h"

namespace corvid {
namespace {

using namespace testcard;

TEST(MbrRecord, ReadsEntriesAndCountsUpToFirstEmpty) {
    // Each pair is a first sector and a sector count; the third entry is empty and the fourth is
    // not.
    Bytes s = MakeMbr({{63, 100}, {200, 1000}, {0, 0}, {5000, 10}});
    CMbrRecord m;
    ASSERT_TRUE(m.Parse(s, 0));
    EXPECT_TRUE(m.IsValidMbr());
    EXPECT_EQ(m.PartitionCount(), 2); // entry 4 is not counted after the empty entry 3
    EXPECT_EQ(m.entries[0].firstSector.GetValue(), 63u);
    EXPECT_EQ(m.entries[1].firstSector.GetValue(), 200u);
    EXPECT_EQ(m.entries[1].sectorCount.GetValue(), 1000u);
    // 6 is the type the builder writes for each entry.
    EXPECT_EQ(m.entries[0].type.GetValue(), 6u);
    // The entry past the empty one is still parsed, only left out of the count.
    EXPECT_EQ(m.entries[3].firstSector.GetValue(), 5000u);
}

TEST(MbrRecord, Validity) {
    struct Case {
        const char* name;
        void (*mutate)(Bytes&);
        bool valid;
    };
    // Each case changes one thing on a plain two-entry table; the FA case shows that the check
    // needs all three letters.
    const Case cases[] = {
        {"plain", [](Bytes&) {}, true},
        {"no signature", [](Bytes& b) { b[511] = 0; }, false},
        {"FAT at 54 (FAT16 boot sector)", [](Bytes& b) { PutText(b, 54, "FAT"); }, false},
        {"FAT at 82 (FAT32 boot sector)", [](Bytes& b) { PutText(b, 82, "FAT"); }, false},
        {"FA at 54 only", [](Bytes& b) { PutText(b, 54, "FA"); }, true},
    };
    for (const Case& c : cases) {
        Bytes s = MakeMbr({{63, 100}, {200, 1000}});
        c.mutate(s);
        CMbrRecord m;
        ASSERT_TRUE(m.Parse(s, 0));
        EXPECT_EQ(m.IsValidMbr(), c.valid) << c.name;
    }
    // A FAT boot sector in sector 0 (superfloppy) is not a partition table.
    CMbrRecord m;
    ASSERT_TRUE(m.Parse(MakeFat16Boot(), 0));
    EXPECT_FALSE(m.IsValidMbr());
}

TEST(MbrRecord, ShortBufferIsNotParsed) {
    Bytes s = MakeMbr({{63, 100}, {200, 1000}});
    CMbrRecord m;
    // 511 bytes is one short of a sector, so Parse refuses the buffer.
    EXPECT_FALSE(m.Parse(std::span<const uint8_t>(s.data(), 511), 0));
}

TEST(BootSector, Classification) {
    struct Case {
        const char* name;
        Bytes sector;
        BootSectorKind kind;
        bool header;
    };
    Bytes fat32 = MakeFat16Boot();
    // Zeroing the 16-bit field at 22 turns the FAT16 boot sector into the FAT32-style kind.
    Put16(fat32, 22, 0);
    Bytes header = MakeHeader(HeaderValues{});
    Bytes header55 = header;
    // Adds the 0x55 0xAA signature at 510 and 511; the header classifies the same with or without
    // it.
    header55[510] = 0x55; header55[511] = 0xAA;
    Bytes kvOnly = Bytes(kSector, 0);
    // Only the leading text named by the case, at offset 1, so a prefix alone makes neither a
    // header nor a boot sector.
    PutText(kvOnly, 1, "KV_FORMAX");
    Bytes garbage(kSector);
    // A fixed byte pattern: i * 13 + 1 gives 1, 14, 27 and so on, wrapping at 256.
    for (size_t i = 0; i < kSector; ++i) garbage[i] = uint8_t(i * 13 + 1);
    const Case cases[] = {
        {"FAT16 boot sector", MakeFat16Boot(), BootSectorKind::Fat16Style, false},
        {"FAT32-style (no 16-bit FAT size)", fat32, BootSectorKind::Fat32Style, false},
        // bytes 22-23 of a header are a written 0 and a reserved byte (0xEE here)
        {"card header", header, BootSectorKind::Fat16Style, true},
        {"card header with signature", header55, BootSectorKind::Fat16Style, true},
        {"KV but not _FORMAT", kvOnly, BootSectorKind::NotBoot, false},
        {"zero sector", Bytes(kSector, 0), BootSectorKind::NotBoot, false},
        {"garbage", garbage, BootSectorKind::NotBoot, false},
    };
    for (const Case& c : cases) {
        BootSectorClass k = ClassifyBootSector(c.sector);
        EXPECT_EQ(k.kind, c.kind) << c.name;
        EXPECT_EQ(k.isCardHeader, c.header) << c.name;
    }
    // With bytes 22-23 zero the header classifies as FAT32-style: still a boot sector.
    header[23] = 0;
    EXPECT_EQ(ClassifyBootSector(header).kind, BootSectorKind::Fat32Style);
    // The card-header flag is judged apart from the kind.
    EXPECT_TRUE(ClassifyBootSector(header).isCardHeader);
    // Too short to be a sector.
    Bytes boot = MakeFat16Boot();
    // A 100-byte span is too short to classify and counts as no boot sector.
    EXPECT_FALSE(ClassifyBootSector(std::span<const uint8_t>(boot.data(), 100)).IsBoot());
}

} // namespace
} // namespace corvid
