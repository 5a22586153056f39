/*
 * Tests CBackupSetReader, which serves card sectors out of backup files. Each file holds 48 plain
 * header bytes, followed by card sectors XORed with one kScrambleTable byte. A map of entries
 * gives, for each entry, a start-inclusive and end-exclusive card byte range, a displacement to
 * add to a card offset to reach the file offset, and a file index. Entries are checked in order
 * and the first that holds a sector is used. The fixture builds two files and three entries, with
 * sector 13 held in both files. A copy of the reader shares the map without owning it, and drive
 * mode reads a plain image with no map.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "card/BackupSetReader.h"
#include "card/ScrambleTable.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

using test::PatternByte;

// A backup file in memory: 48 plain header bytes, then card sectors stored scrambled.
std::vector<uint8_t> BackupFile(uint8_t keyIndex, const std::vector<uint64_t>& cardSectors) {
    // The buffer holds the header, 512 bytes per stored sector, and one spare sector at the end.
    std::vector<uint8_t> f(48 + 512 * cardSectors.size() + 512);
    std::memcpy(f.data(), "BDRBACKUP___", 12);
    // Header bytes 12 to 47 get 0xC0 + i so the header test can tell them from card pattern bytes.
    // Byte 22 is then overwritten with the key index.
    for (size_t i = 12; i < 48; ++i) f[i] = static_cast<uint8_t>(0xC0 + i);
    f[22] = keyIndex;
    for (size_t s = 0; s < cardSectors.size(); ++s)
        for (size_t b = 0; b < 512; ++b) f[48 + s * 512 + b] = PatternByte(cardSectors[s] * 512 + b);
    // Everything from byte 48 onward, the spare sector included, is XORed with the single table
    // byte at keyIndex. The header stays plain.
    for (size_t i = 48; i < f.size(); ++i) f[i] ^= kScrambleTable[keyIndex];
    return f;
}

class BackupSet : public testing::Test {
protected:
    void SetUp() override {
        // a.bak stores card sectors 10..13; b.bak stores card sectors 20..21, then 13 again.
        files_["a.bak"] = std::make_shared<MemoryBlockDevice>(BackupFile(5, {10, 11, 12, 13}), false);
        files_["b.bak"] = std::make_shared<MemoryBlockDevice>(BackupFile(5, {20, 21, 13}), false);
        // The opener counts every call in opens_ and returns a reopened device each time, or
        // nullptr for an unknown path.
        reader_.SetFileOpener([this](const std::string& path) -> std::shared_ptr<BlockDevice> {
            ++opens_;
            auto it = files_.find(path);
            return it == files_.end() ? nullptr : std::shared_ptr<BlockDevice>(it->second->Reopen());
        });
        ASSERT_TRUE(reader_.AllocateMap(3, 5));
        reader_.AddFile("a.bak");
        reader_.AddFile("b.bak");
        // File offset = card offset + displacement. For entry 2, card sector 13 (byte 6656) sits
        // in b.bak after the header and two sectors (byte 1072), so the displacement is 1072 -
        // 6656 = -5584. Entry 0's is 48 - 5120 = -5072.
        ASSERT_TRUE(reader_.SetRange(0, 10 * 512, 14 * 512, 48 - 10 * 512, 0));
        ASSERT_TRUE(reader_.SetRange(1, 20 * 512, 22 * 512, 48 - 20 * 512, 1));
        ASSERT_TRUE(reader_.SetRange(2, 13 * 512, 14 * 512, 48 + 2 * 512 - 13 * 512, 1));
    }
    std::map<std::string, std::shared_ptr<MemoryBlockDevice>> files_;
    CBackupSetReader reader_;
    int opens_ = 0;
};

TEST_F(BackupSet, MapBoundariesAreStartInclusiveEndExclusive) {
    struct Case {
        uint64_t sector;
        bool ok;
        int64_t displacement;
    };
    // Sector 13 lies in both entry 0 and entry 2, and the earlier entry wins. Sector 0xFFFFFFFF,
    // whose byte offset needs more than 32 bits, finds no entry.
    const Case cases[] = {
        {9, false, 0},                  // before every entry
        {10, true, 48 - 10 * 512},      // first sector of entry 0
        {13, true, 48 - 10 * 512},      // last sector before entry 0's end (entry 2 is later)
        {14, false, 0},                 // entry 0's end: no entry holds it
        {20, true, 48 - 20 * 512},
        {21, true, 48 - 20 * 512},
        {22, false, 0},
        {0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        std::vector<uint8_t> buf(512);
        EXPECT_EQ(reader_.ReadSector(buf, c.sector), c.ok);
        if (c.ok) {
            EXPECT_EQ(reader_.Displacement(), c.displacement);
            // Every 101st byte is sampled to check that the data came from the right place and was
            // unscrambled.
            for (size_t i = 0; i < 512; i += 101) EXPECT_EQ(buf[i], PatternByte(c.sector * 512 + i));
        }
    }
}

TEST_F(BackupSet, EndPositionFallsToTheNextEntry) {
    // Entry 0 covers sectors 10..12 only; sector 13 is then found in b.bak through entry 2.
    ASSERT_TRUE(reader_.SetRange(0, 10 * 512, 13 * 512, 48 - 10 * 512, 0));
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(reader_.ReadSector(buf, 12));
    EXPECT_EQ(reader_.Displacement(), 48 - 10 * 512);
    ASSERT_TRUE(reader_.ReadSector(buf, 13));
    EXPECT_EQ(reader_.Displacement(), 48 + 2 * 512 - 13 * 512);
    EXPECT_EQ(buf[100], PatternByte(13 * 512 + 100));
}

TEST_F(BackupSet, ReadSectorOpensTheEntrysFileOnEveryCall) {
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(reader_.ReadSector(buf, 10));
    ASSERT_TRUE(reader_.ReadSector(buf, 11));
    ASSERT_TRUE(reader_.ReadSector(buf, 20));
    // There are three calls and three opens, even though a.bak is read twice in a row.
    EXPECT_EQ(opens_, 3);
    // ReadSectors keeps the open file (b.bak) and only takes the entry's displacement.
    std::vector<uint8_t> run(1024);
    // ReadSectors takes a byte offset and a sector count. The unchanged opens_ shows it reads from
    // b.bak, left open by the last ReadSector, which holds sectors 20 and 21.
    ASSERT_TRUE(reader_.ReadSectors(run, 20 * 512, 2));
    EXPECT_EQ(run[600], PatternByte(20 * 512 + 600));
    EXPECT_EQ(opens_, 3);
}

TEST_F(BackupSet, FileHeaderKeepsTheFirst48BytesAsStored) {
    ASSERT_TRUE(reader_.Open("a.bak"));
    std::vector<uint8_t> buf(512);
    // The returned 512 bytes keep the stored header, and bytes 48 to 511 are unscrambled card
    // data. So buf[511] is card byte 10 * 512 + 463.
    ASSERT_TRUE(reader_.ReadFileHeader(buf));
    EXPECT_EQ(std::memcmp(buf.data(), "BDRBACKUP___", 12), 0);
    EXPECT_EQ(buf[22], 5);
    EXPECT_EQ(buf[47], 0xC0 + 47);
    EXPECT_EQ(buf[48], PatternByte(10 * 512));       // first stored card byte, unscrambled
    EXPECT_EQ(buf[511], PatternByte(10 * 512 + 463));

    // ReadAfterHeader reads at displacement + 48.
    std::vector<uint8_t> two(1024);
    // The two sectors after the header are card sectors 10 and 11, so byte 1023 is the last byte
    // of sector 11.
    ASSERT_TRUE(reader_.ReadAfterHeader(two, 2));
    EXPECT_EQ(two[0], PatternByte(10 * 512));
    EXPECT_EQ(two[1023], PatternByte(11 * 512 + 511));
}

TEST_F(BackupSet, CopiesShareTheMapButNeverOwnIt) {
    // The copy cannot change ranges because it does not own the map. Reset empties the original's
    // map and file list, while the copy still reads sector 10.
    CBackupSetReader copy(reader_);
    EXPECT_TRUE(reader_.MapOwned());
    EXPECT_FALSE(copy.MapOwned());
    EXPECT_EQ(copy.EntryCount(), 3u);
    EXPECT_FALSE(copy.SetRange(0, 0, 512, 0, 0));
    EXPECT_TRUE(reader_.Reset());
    EXPECT_EQ(reader_.EntryCount(), 0u);
    EXPECT_TRUE(reader_.Files().empty());
    std::vector<uint8_t> buf(512);
    EXPECT_FALSE(reader_.ReadSector(buf, 10)); // no map any more
    EXPECT_TRUE(copy.ReadSector(buf, 10));     // the copy keeps what it was given
    EXPECT_EQ(buf[7], PatternByte(10 * 512 + 7));
}

TEST_F(BackupSet, FilesWithTheirOwnKeys) {
    // c.bak is scrambled with key 77 while the others use 5. AppendMap adds one entry after the
    // three existing ones, so its index is 3, and file index 2 is c.bak, the third file added. The
    // read of sector 11 afterwards shows the older entries still use key 5.
    files_["c.bak"] = std::make_shared<MemoryBlockDevice>(BackupFile(77, {30}), false);
    reader_.AddFile("c.bak");
    uint32_t first = 0;
    ASSERT_TRUE(reader_.AppendMap(1, 77, first));
    EXPECT_EQ(first, 3u);
    ASSERT_TRUE(reader_.SetRange(first, 30 * 512, 31 * 512, 48 - 30 * 512, 2));
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(reader_.ReadSector(buf, 30));
    EXPECT_EQ(buf[9], PatternByte(30 * 512 + 9));
    ASSERT_TRUE(reader_.ReadSector(buf, 11));
    EXPECT_EQ(buf[9], PatternByte(11 * 512 + 9));
}

TEST(BackupSetDrive, DriveSkipsTheMapAndIsNotUnscrambled) {
    // In drive mode AllocateMap is refused and sectors come straight from the image, unscrambled.
    // Sector 8 is past the end of the 8-sector image, so its read fails.
    test::TempDir dir;
    const std::string img = dir / "card.img";
    test::WriteFile(img, test::Pattern(8 * 512));
    CBackupSetReader r;
    r.isDrive = true;
    EXPECT_FALSE(r.AllocateMap(2, 1));
    ASSERT_TRUE(r.Open(img));
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(r.ReadSector(buf, 7));
    EXPECT_EQ(buf[1], PatternByte(7 * 512 + 1));
    EXPECT_FALSE(r.ReadSector(buf, 0xFFFFFFFFu));
    EXPECT_FALSE(r.ReadSector(buf, 8));
}

} // namespace
} // namespace corvid
