/*
 * Writes one backup file of a laid-out test card into memory, reads its map back and checks the
 * round trip. The fixture in SetUp lays out the card, writes the file bytes and reads the map.
 * Each test then goes through a different reader: CCardDevice with a range's displacement and key,
 * CBackupSetReader through the map, ReadBackupSector, or its own scramble step. The tests also
 * check that every stored byte is scrambled and that only bytes from offset 48 on depend on the
 * key. They check that the piece size does not change the output, and that a stopped or failed
 * write to disk leaves no file. The last test plans the same ranges from list entries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "card/BackupSetReader.h"
#include "card/CardDevice.h"
#include "card/CardTestUtil.h"
#include "card/FileBlockDevice.h"
#include "card/MemoryBlockDevice.h"
#include "card/ScrambleTable.h"
#include "recording/BackupMap.h"
#include "recording/BackupTestFixture.h"

namespace corvid {
namespace {

using backuptest::BackupFixture;
using testcard::Bytes;

class BackupRoundTrip : public ::testing::Test {
protected:
    // Lay must come before Write, since Write copies the laid-out card; the map is read before any
    // test runs.
    void SetUp() override {
        fx.Lay();
        file = fx.Write();
        ASSERT_EQ(ReadBackupMap(*Device(), map), BackupMapStatus::Ok);
    }
    // Each call gives a new device over `file`, so tests never share a read position.
    std::shared_ptr<MemoryBlockDevice> Device() const { return std::make_shared<MemoryBlockDevice>(file, false); }

    BackupFixture fx;
    Bytes file;
    BackupFileMap map;
};

TEST_F(BackupRoundTrip, HeaderAndMapReadBackAsWritten) {
    const CBackupPlannedFile& f = fx.writer.File(0);
    EXPECT_EQ(file.size(), f.fileLength);
    EXPECT_TRUE(map.header.IsValid());
    EXPECT_EQ(map.header.version.Get(), 1u);
    EXPECT_EQ(map.header.backupTime.ToTime(), fx.backupTime);
    EXPECT_EQ(map.KeyIndex(), fx.keyIndex);
    EXPECT_EQ(map.header.fileLength.Get(), f.fileLength);
    // MBR, header 1, parameters 1, three segments, two history ranges, parameters 2, header 2.
    ASSERT_EQ(map.RangeCount(), 2u * 1 + 3 + 5);
    ASSERT_EQ(map.ranges.size(), f.ranges.size());
    for (size_t i = 0; i < f.ranges.size(); ++i) {
        EXPECT_EQ(map.ranges[i].CardStart(), f.ranges[i].CardStart()) << i;
        EXPECT_EQ(map.ranges[i].CardEnd(), f.ranges[i].CardEnd()) << i;
        EXPECT_EQ(map.ranges[i].FilePosition(), f.ranges[i].FilePosition()) << i;
        EXPECT_EQ(map.ranges[i].Length(), f.ranges[i].Length()) << i;
    }
    EXPECT_EQ(map.FileCount(), 1u);
}

// Every range read through a backup-file device with the range's displacement and
// the file's key gives back the card's bytes.
TEST_F(BackupRoundTrip, CardDeviceReadsEveryRangeBack) {
    CCardDevice dev;
    dev.isDrive = false;
    ASSERT_TRUE(dev.OpenDevice(Device()));
    for (const CBackupRange& r : map.ranges) {
        // The window makes card positions in this range map to file positions with the file's key,
        // so card sector numbers read straight back.
        ASSERT_TRUE(dev.SetBackupWindow(r.Displacement(), map.KeyIndex()));
        Bytes got(r.Length());
        ASSERT_TRUE(dev.ReadSectors(got, r.CardStart(), uint32_t(r.Length() / 512)));
        EXPECT_EQ(got, fx.CardBytes(r.CardStart(), r.Length())) << r.CardStart() / 512;
    }
}

TEST_F(BackupRoundTrip, SetReaderFindsEverySectorThroughTheMap) {
    CBackupSetReader reader;
    // Only the name "mem.bak" opens a device; any other path yields nullptr.
    reader.SetFileOpener([this](const std::string& path) -> std::shared_ptr<BlockDevice> {
        return path == "mem.bak" ? Device() : nullptr;
    });
    reader.AddFile("mem.bak");
    // File index offset 0 adds one set entry per map range, as the count check below asserts.
    ASSERT_TRUE(AddToSetReader(reader, map, 0));
    ASSERT_EQ(reader.EntryCount(), map.RangeCount());
    Bytes sector(512);
    for (const CBackupRange& r : map.ranges) {
        // CardEnd is inclusive, so each range's last sector is read as well.
        for (uint64_t s = r.CardStart() / 512; s <= r.CardEnd() / 512; ++s) {
            ASSERT_TRUE(reader.ReadSector(sector, s)) << s;
            EXPECT_EQ(sector, fx.CardBytes(s * 512, 512)) << s;
        }
    }
    // Just past the first segment and a sector nobody backed up.
    EXPECT_FALSE(reader.ReadSector(sector, fx.S() + 36));
    EXPECT_FALSE(reader.ReadSector(sector, fx.S() + 449));
    // The plain header stays as stored; what follows is unscrambled.
    ASSERT_TRUE(reader.Open("mem.bak"));
    ASSERT_TRUE(reader.ReadFileHeader(sector));
    EXPECT_TRUE(std::equal(sector.begin(), sector.begin() + 48, file.begin()));
    Bytes plainMap(32);
    ASSERT_TRUE(fx.writer.File(0).ranges[0].WriteTo(plainMap, 0));
    // The first entry written plain equals the 32 bytes after the header, so the reader
    // unscrambles the map.
    EXPECT_TRUE(std::equal(plainMap.begin(), plainMap.end(), sector.begin() + 48));
}

TEST_F(BackupRoundTrip, FixedSectorsLieAtTheirPlaces) {
    Bytes s(512);
    // Takes 512 stored bytes at a file position and runs ScrambleBytes with the map's key byte to
    // get card bytes back.
    auto at = [&](uint64_t pos) {
        Bytes b(file.begin() + std::ptrdiff_t(pos), file.begin() + std::ptrdiff_t(pos + 512));
        ScrambleBytes(b, map.KeyByte());
        return b;
    };
    // The MBR copy follows the header and map; with ten ranges it is at 48 + 320 = 368.
    EXPECT_EQ(map.MbrPosition(), 48u + 32 * map.RangeCount());
    EXPECT_EQ(at(map.MbrPosition()), fx.card.GetSector(0));
    EXPECT_EQ(at(map.HeaderCopy1().FilePosition()), fx.card.GetSector(fx.S()));
    EXPECT_EQ(at(map.HeaderCopy1().FilePosition() + 512), fx.card.GetSector(fx.S() + 1));
    // Copy 2 ends at sector L, and the sector before it is L - 1, so it is stored backwards from L
    // in card order.
    EXPECT_EQ(at(map.HeaderCopy2().FilePosition()), fx.card.GetSector(fx.L()));
    EXPECT_EQ(at(map.HeaderCopy2().FilePosition() - 512), fx.card.GetSector(fx.L() - 1));
    auto dev = Device();
    ASSERT_TRUE(ReadBackupSector(*dev, map, fx.L(), s));
    EXPECT_EQ(s, fx.card.GetSector(fx.L()));
}

TEST_F(BackupRoundTrip, StoredBytesDifferFromTheCard) {
    for (const CBackupRange& r : map.ranges) {
        const Bytes card = fx.CardBytes(r.CardStart(), r.Length());
        // Byte by byte: no stored byte of any range equals the card byte it copies.
        for (uint64_t i = 0; i < r.Length(); ++i)
            ASSERT_NE(file[r.FilePosition() + i], card[i]) << r.CardStart() + i;
    }
    Bytes plainMap(32 * map.RangeCount());
    // The plain map is 32 bytes per range and is compared with the stored map from offset 48.
    ASSERT_EQ(fx.writer.WriteBackupMap(plainMap, 0, 0), plainMap.size());
    for (size_t i = 0; i < plainMap.size(); ++i) ASSERT_NE(file[48 + i], plainMap[i]) << i;
}

// Bytes 0-47 do not depend on the key (but for the key index itself); everything
// after them does.
TEST_F(BackupRoundTrip, OnlyTheBytesAfterTheHeaderDependOnTheKey) {
    BackupFixture other;
    other.keyIndex = 200;
    // With equal table entries the two files would be the same, and this test would prove nothing.
    ASSERT_NE(kScrambleTable[200], kScrambleTable[fx.keyIndex]);
    other.Lay();
    const Bytes second = other.Write();
    ASSERT_EQ(second.size(), file.size());
    // Byte 22 is the only header byte that differs, since it holds the key index itself.
    for (size_t i = 0; i < 48; ++i)
        if (i != 22) EXPECT_EQ(second[i], file[i]) << i;
    EXPECT_EQ(second[22], 200);
    for (size_t i = 48; i < file.size(); ++i) ASSERT_NE(second[i], file[i]) << i;
}

TEST_F(BackupRoundTrip, PieceSizeDoesNotChangeTheFile) {
    // 512 and 1500, a piece size that is not a multiple of a sector, must both give the same bytes
    // as the default.
    EXPECT_EQ(fx.Write(0, 512), file);
    EXPECT_EQ(fx.Write(0, 1500), file);
}

TEST_F(BackupRoundTrip, WritesAFileOnDiskAndRemovesAnUnfinishedOne) {
    test::TempDir dir;
    const std::string path = dir / "20240101_100000.bak";
    ASSERT_EQ(WriteBackupFileToPath(fx.writer, 0, CardRangeReader(*fx.device), path),
              BackupWriteResult::Written);
    auto opened = FileBlockDevice::Open(path, FileAccess::ReadOnly);
    ASSERT_TRUE(opened.device);
    BackupFileMap onDisk;
    ASSERT_EQ(ReadBackupMap(*opened.device, onDisk), BackupMapStatus::Ok);
    EXPECT_EQ(onDisk.RangeCount(), map.RangeCount());
    opened.device.reset();

    // The callback allows two pieces of 512 bytes and stops on the third call; the unfinished file
    // is then removed.
    int calls = 0;
    EXPECT_EQ(WriteBackupFileToPath(fx.writer, 0, CardRangeReader(*fx.device), path,
                                    [&] { return ++calls < 3; }, 512),
              BackupWriteResult::Stopped);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(std::filesystem::exists(path));

    // The card holds only S + 30 sectors, so reading a later range fails and the file is removed.
    auto shortCard = std::make_shared<MemoryBlockDevice>(fx.CardBytes(0, uint64_t{fx.S() + 30} * 512));
    EXPECT_EQ(WriteBackupFileToPath(fx.writer, 0, CardRangeReader(*shortCard), path),
              BackupWriteResult::ReadFailed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The list entry form plans and lays out the same ranges as the plain segments.
TEST(BackupListEntries, RecordingSegmentsComeFromTheEndRecords) {
    CKVRecList rec;
    rec.startTime = 1000;
    const uint32_t bounds[][2] = {{300, 340}, {341, 360}};
    for (auto [s, e] : bounds) {
        CKVAreaDat seg;
        seg.endRecord.startSector.Set(s);
        seg.endRecord.ownSector.Set(e);
        seg.filePath = "/old/x.bak";
        seg.displacement = -77;
        rec.segments.push_back(seg);
    }
    // Spans take their bounds from each segment's end record: startSector to ownSector.
    const auto spans = SegmentSpans(rec);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].startSector, 341u);
    EXPECT_EQ(spans[1].endSector, 360u);
    EXPECT_EQ(spans[0].startTime, 1000); // first-time field unset: the recording's start

    CBackupWriter w;
    // Plan, Begin, AddSegmentRanges and Finish run in this order for file 0.
    w.PlanBackupFiles(rec);
    const uint8_t key[] = {5};
    ASSERT_TRUE(w.BeginBackupFile(0, 100 * 512, 1, key));
    ASSERT_TRUE(w.AddSegmentRanges(rec));
    ASSERT_TRUE(w.FinishBackupFile(900 * 512));
    const CBackupPlannedFile& f = w.File(0);
    // Two ranges come before the segments and one after, so the segments are entries 2 and 3.
    ASSERT_EQ(f.ranges.size(), 5u);
    EXPECT_EQ(f.ranges[2].CardStart(), 300u * 512);
    // The range ends on the last byte of sector 360: 360 * 512 + 511.
    EXPECT_EQ(f.ranges[3].CardEnd(), 360u * 512 + 511);
    // The label keeps the segment's own source file and displacement.
    EXPECT_EQ(f.labels[3].sourcePath, "/old/x.bak");
    EXPECT_EQ(f.labels[3].sourceDisplacement, -77);
}

} // namespace
} // namespace corvid
