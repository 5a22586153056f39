/*
 * Tests CCardDevice, the sector-level reader and writer over a block device or an image path,
 * together with FileBlockDevice and the scramble table. The tests open either an in-memory
 * patterned medium with OpenDevice or a real image file with Open. isDrive chooses between a
 * drive, which refuses any backup window, and a backup file, whose reads are shifted by the
 * window's byte displacement and XORed with kScrambleTable[index]. WriteSector returns codes
 * (kWriteOk, kWriteFailed, kWriteProtected, kWriteNotOpen), and a failed open for writing stores
 * kDiskSizeWriteProtected in DiskSize. The CardImageFile tests use files in a temporary directory
 * to check sizes, permissions, shared handles and that an image never grows.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card/CardDevice.h"
#include "card/FileBlockDevice.h"
#include "card/ScrambleTable.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

using test::Pattern;
using test::PatternByte;
using test::PatternDevice;

TEST(ScrambleTable, EveryValueIsNonZero) {
    // Every key is non-zero, so a backup window always changes the bytes it reads, and scrambled
    // reads stay distinct from plain ones in these tests.
    for (size_t i = 0; i < kScrambleTable.size(); ++i) EXPECT_NE(kScrambleTable[i], 0) << i;
}

TEST(CardDevice, SectorAllOnesAndClosedDeviceNeverTouchTheMedium) {
    std::vector<uint8_t> buf(512, 0xAB);
    CCardDevice closed;
    // A default-constructed device is closed: every read fails, WriteSector reports kWriteNotOpen
    // and WriteZeros fails.
    EXPECT_FALSE(closed.ReadSector(buf, 0));
    EXPECT_FALSE(closed.ReadSectors(buf, 0, 1));
    EXPECT_FALSE(closed.ReadAtDisplacement(buf));
    EXPECT_EQ(closed.WriteSector(buf, 0), kWriteNotOpen);
    EXPECT_FALSE(closed.WriteZeros(0, 512));

    // A medium big enough to hold sector 0xFFFFFFFF would be 2 TiB; a smaller one shows the
    // rule fails before any positioning: the buffer keeps its content and nothing is written.
    auto mem = PatternDevice(4);
    CCardDevice dev;
    dev.isDrive = true;
    ASSERT_TRUE(dev.OpenDevice(mem));
    EXPECT_FALSE(dev.ReadSector(buf, 0xFFFFFFFFu));
    EXPECT_EQ(buf[0], 0xAB);
    // For writes, the all-ones sector gets the same code as a closed device, not kWriteFailed.
    EXPECT_EQ(dev.WriteSector(buf, 0xFFFFFFFFu), kWriteNotOpen);
    // The whole medium still equals the pattern, so neither call wrote anything.
    EXPECT_EQ(mem->Bytes(), Pattern(4 * 512));
    EXPECT_TRUE(dev.ReadSector(buf, 3));
    EXPECT_EQ(buf[5], PatternByte(3 * 512 + 5));
    EXPECT_FALSE(dev.ReadSector(buf, 4)); // past the end
    // A buffer shorter than one sector fails even for a valid sector.
    std::vector<uint8_t> small(511);
    EXPECT_FALSE(dev.ReadSector(small, 0));
}

TEST(CardDevice, DriveIsNeverUnscrambledBackupFileIs) {
    struct Case {
        bool isDrive;
        int64_t displacement;
        uint8_t index;
        bool windowResult;
        int64_t effectiveDisplacement;
        uint8_t key;
    };
    // The first row is a drive, where the window is refused and displacement and key stay 0; the
    // others are backup files with positive, negative and zero displacements, and the zero row
    // shows that an unshifted read is still XORed with kScrambleTable[0].
    const Case cases[] = {
        {true, 1024, 7, false, 0, 0},
        {false, 1024, 7, true, 1024, kScrambleTable[7]},
        {false, -512, 255, true, -512, kScrambleTable[255]},
        {false, 0, 0, true, 0, kScrambleTable[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isDrive " << c.isDrive << " displacement " << c.displacement);
        CCardDevice dev;
        dev.isDrive = c.isDrive;
        ASSERT_TRUE(dev.OpenDevice(PatternDevice(8)));
        EXPECT_EQ(dev.SetBackupWindow(c.displacement, c.index), c.windowResult);
        EXPECT_EQ(dev.Displacement(), c.effectiveDisplacement);
        EXPECT_EQ(dev.ScrambleByte(), c.key);
        std::vector<uint8_t> buf(1024);
        ASSERT_TRUE(dev.ReadSector(buf, 2));
        // For sector 2 with displacement 1024 the bytes start at 1024 + 1024 = 2048; with -512
        // they start at 512.
        const uint64_t base = 2 * 512 + c.effectiveDisplacement;
        // Samples bytes 0, 97, ... 485 of the sector.
        for (size_t i = 0; i < 512; i += 97) EXPECT_EQ(buf[i], PatternByte(base + i) ^ c.key);
        // ReadSectors takes a byte position: 3 * 512 with count 2 fills all 1024 bytes, and the
        // last one comes from 3 * 512 + displacement + 1023.
        ASSERT_TRUE(dev.ReadSectors(buf, 3 * 512, 2));
        EXPECT_EQ(buf[1023], PatternByte(3 * 512 + c.effectiveDisplacement + 1023) ^ c.key);
        // ReadAtDisplacement reads the bytes at the displacement itself, never unscrambled.
        if (c.effectiveDisplacement >= 0) {
            ASSERT_TRUE(dev.ReadAtDisplacement(buf));
            EXPECT_EQ(buf[1], PatternByte(c.effectiveDisplacement + 1));
        } else {
            EXPECT_FALSE(dev.ReadAtDisplacement(buf)); // a negative target fails
        }
    }
}

TEST(CardDevice, NegativeTargetFails) {
    CCardDevice dev;
    ASSERT_TRUE(dev.OpenDevice(PatternDevice(8)));
    ASSERT_TRUE(dev.SetBackupWindow(-1024, 1));
    std::vector<uint8_t> buf(512);
    // With displacement -1024, sector 1 maps to byte -512 and fails, while sector 2 maps to byte
    // 0.
    EXPECT_FALSE(dev.ReadSector(buf, 1));
    EXPECT_TRUE(dev.ReadSector(buf, 2)); // target 0
    EXPECT_EQ(buf[0], PatternByte(0) ^ kScrambleTable[1]);
}

TEST(CardDevice, WriteSectorCodes) {
    const std::vector<uint8_t> data(512, 0x5A);
    auto mem = PatternDevice(4);
    CCardDevice dev;
    dev.isDrive = true;
    ASSERT_TRUE(dev.OpenDevice(mem));
    dev.SetBackupWindow(0, 9); // forced to no scrambling on a drive
    EXPECT_EQ(dev.WriteSector(data, 1), kWriteOk);
    // Only bytes 512..1023 change, and byte 1024 keeps its pattern, so exactly one sector was
    // written.
    EXPECT_EQ(mem->Bytes()[512], 0x5A);
    EXPECT_EQ(mem->Bytes()[1023], 0x5A);
    EXPECT_EQ(mem->Bytes()[1024], PatternByte(1024));
    EXPECT_EQ(dev.WriteSector(data, 4), kWriteFailed); // past the end
    // A buffer shorter than a sector gives kWriteFailed, not a protection code.
    EXPECT_EQ(dev.WriteSector(std::vector<uint8_t>(100), 0), kWriteFailed);

    // The second argument false makes the medium read-only.
    auto ro = PatternDevice(4, false);
    CCardDevice prot;
    ASSERT_TRUE(prot.OpenDevice(ro));
    // A read-only medium reports kWriteProtected for a sector write and false for WriteZeros, and
    // its bytes stay the pattern.
    EXPECT_EQ(prot.WriteSector(data, 1), kWriteProtected);
    EXPECT_FALSE(prot.WriteZeros(0, 512));
    EXPECT_EQ(ro->Bytes(), Pattern(4 * 512));
}

TEST(CardDevice, OpenForWriteOnReadOnlyMediumLeavesItClosedWithSize19) {
    CCardDevice dev;
    // The failed open leaves the device closed and stores the marker kDiskSizeWriteProtected in
    // DiskSize instead of a size.
    EXPECT_FALSE(dev.OpenDeviceForWrite(PatternDevice(4, false)));
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.DiskSize, kDiskSizeWriteProtected);

    CCardDevice ok;
    EXPECT_TRUE(ok.OpenDeviceForWrite(PatternDevice(4, true)));
    // A successful open reports size and sector count: 4 sectors give 2048 bytes.
    EXPECT_EQ(ok.DiskSize, 4u * 512);
    EXPECT_EQ(ok.SectorCount, 4u);
}

TEST(CardDevice, WriteZerosSpansSeveralChunksAndHonoursDisplacement) {
    const size_t sectors = 5000; // 2.5 MiB: more than one chunk
    auto mem = PatternDevice(sectors);
    CCardDevice dev;
    ASSERT_TRUE(dev.OpenDevice(mem));
    // A window of 512 shifts the zeroed range to bytes 100 + 512 = 612 onwards.
    dev.SetBackupWindow(512, 0);
    // 2,200,000 is not a multiple of 512, and the range starts at byte 612, so it both starts and
    // ends inside a sector.
    const uint64_t count = 2'200'000;
    EXPECT_TRUE(dev.WriteZeros(100, count));
    const auto& b = mem->Bytes();
    EXPECT_EQ(b[611], PatternByte(611));
    // Bytes read back as 0, not XORed with the non-zero kScrambleTable[0]; the step 4099 does not
    // divide 512, so samples fall at varied offsets within sectors.
    for (uint64_t p = 612; p < 612 + count; p += 4099) EXPECT_EQ(b[p], 0) << p;
    EXPECT_EQ(b[612 + count - 1], 0);
    EXPECT_EQ(b[612 + count], PatternByte(612 + count));
    EXPECT_FALSE(dev.WriteZeros(sectors * 512 - 100, 1000)); // runs past the end: reported
}

class CardImageFile : public testing::Test {
protected:
    // Writes a patterned image named card.img into the fixture's temporary directory, which is
    // removed with the fixture.
    std::string MakeImage(size_t sectors) {
        std::string p = dir_ / "card.img";
        test::WriteFile(p, Pattern(sectors * 512));
        return p;
    }
    test::TempDir dir_;
};

TEST_F(CardImageFile, ImageOpensAsDriveWithSizeAndTrailingSlashIgnored) {
    const std::string img = MakeImage(16);
    // The same image is opened by its plain path and with a trailing slash, and both must behave
    // the same.
    for (const std::string& path : {img, img + "/"}) {
        SCOPED_TRACE(path);
        CCardDevice dev;
        dev.isDrive = true;
        ASSERT_TRUE(dev.Open(path));
        // Opening as a drive queries the size: 16 sectors give 8192 bytes.
        EXPECT_EQ(dev.DiskSize, 16u * 512);
        EXPECT_EQ(dev.SectorCount, 16u);
        EXPECT_EQ(dev.ConfigRoot(), "");
        // A drive ignores the window, so the last byte of sector 15 is the plain pattern byte
        // 8191.
        dev.SetBackupWindow(0, 3);
        std::vector<uint8_t> buf(512);
        ASSERT_TRUE(dev.ReadSector(buf, 15));
        EXPECT_EQ(buf[511], PatternByte(16 * 512 - 1));
        EXPECT_FALSE(dev.ReadSector(buf, 16)); // a short read at the end is a failure
        EXPECT_EQ(dev.WriteSector(std::vector<uint8_t>(512, 0x11), 2), kWriteOk);
        EXPECT_TRUE(dev.Close());
        EXPECT_FALSE(dev.IsOpen());
    }
}

TEST_F(CardImageFile, BackupFileIsReadOnlyAndUnscrambled) {
    const std::string img = MakeImage(4);
    CCardDevice dev;
    ASSERT_TRUE(dev.Open(img));
    EXPECT_EQ(dev.DiskSize, 0u); // a backup file is not a drive: no size query
    // Not a drive, so the window applies: displacement 0, key kScrambleTable[200].
    dev.SetBackupWindow(0, 200);
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(dev.ReadSector(buf, 1));
    EXPECT_EQ(buf[7], PatternByte(512 + 7) ^ kScrambleTable[200]);
    EXPECT_NE(dev.WriteSector(buf, 1), kWriteOk);
    // A second device opened as a drive reads sector 1 unscrambled and finds the pattern, so the
    // refused write left the file unchanged.
    CCardDevice check;
    check.isDrive = true;
    ASSERT_TRUE(check.Open(img));
    ASSERT_TRUE(check.ReadSector(buf, 1));
    EXPECT_EQ(buf[7], PatternByte(512 + 7));
}

TEST_F(CardImageFile, CopiesShareTheHandle) {
    const std::string img = MakeImage(4);
    CCardDevice dev;
    dev.isDrive = true;
    ASSERT_TRUE(dev.Open(img));
    // The copy shares the same device object instead of reopening the path.
    CCardDevice copy = dev;
    EXPECT_EQ(copy.Device(), dev.Device());
    EXPECT_EQ(copy.DiskSize, dev.DiskSize);
    dev.Close();
    std::vector<uint8_t> buf(512);
    EXPECT_TRUE(copy.ReadSector(buf, 0)); // the copy still reads after the source let go
}

TEST_F(CardImageFile, ReadOnlyImageIsWriteProtected) {
    const std::string img = MakeImage(4);
    ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
    // Without any write permission bit the image is write-protected, also for a
    // user (root) whom the system would let write it.
    CCardDevice w;
    w.isDrive = true;
    // The failed write open stores kDiskSizeWriteProtected, as with a read-only in-memory medium.
    EXPECT_FALSE(w.OpenForWrite(img));
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.DiskSize, kDiskSizeWriteProtected);

    CCardDevice r; // reading still works
    r.isDrive = true;
    ASSERT_TRUE(r.Open(img));
    std::vector<uint8_t> buf(512);
    EXPECT_TRUE(r.ReadSector(buf, 3));
    // The read-only open reports kWriteProtected when written to.
    EXPECT_EQ(r.WriteSector(buf, 3), kWriteProtected);
}

TEST_F(CardImageFile, ReadOnlyHandleReportsWriteProtection) {
    // Opened read-only from the start (as a read-only medium is): writes say write-protected.
    const std::string img = MakeImage(4);
    // ReadOnly access yields a device that reports itself not writable.
    FileOpenResult r = FileBlockDevice::Open(img, FileAccess::ReadOnly);
    ASSERT_TRUE(r.device);
    EXPECT_FALSE(r.device->IsWritable());
    CCardDevice dev;
    ASSERT_TRUE(dev.OpenDevice(std::move(r.device)));
    std::vector<uint8_t> buf(512, 1);
    EXPECT_NE(dev.WriteSector(buf, 0), kWriteOk);
}

TEST_F(CardImageFile, FileDeviceNeverGrowsTheImage) {
    const std::string img = MakeImage(2);
    FileOpenResult r = FileBlockDevice::Open(img, FileAccess::ReadWrite);
    ASSERT_TRUE(r.device);
    std::vector<uint8_t> buf(512, 3);
    // A write starting at the file's end (1024 of 1024 bytes) fails instead of extending the file;
    // a write within bounds succeeds.
    EXPECT_EQ(r.device->WriteAt(1024, buf), IoStatus::Failed);
    EXPECT_EQ(r.device->WriteAt(512, buf), IoStatus::Ok);
    EXPECT_EQ(r.device->SizeBytes(), 1024u);
    auto again = r.device->Reopen();
    ASSERT_TRUE(again);
    std::vector<uint8_t> back(512);
    // Reopen gives a second handle that sees the written bytes; a read at 513 would end one byte
    // past the file and fails.
    EXPECT_EQ(again->ReadAt(512, back), IoStatus::Ok);
    EXPECT_EQ(back, buf);
    EXPECT_EQ(again->ReadAt(513, back), IoStatus::Failed);
    EXPECT_EQ(std::filesystem::file_size(img), 1024u);
}

TEST(CardDevice, MissingSourceFailsToOpen) {
    CCardDevice dev;
    dev.isDrive = true;
    EXPECT_FALSE(dev.Open("/nonexistent/corvid/card"));
    EXPECT_FALSE(dev.IsOpen());
    // A failed open leaves a non-zero LastError, and an empty path also fails.
    EXPECT_NE(dev.LastError(), 0);
    EXPECT_FALSE(dev.Open(""));
}

} // namespace
} // namespace corvid
