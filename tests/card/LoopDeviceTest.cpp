/*
 * Runs CCardDevice and FileBlockDevice against Linux loop devices made with losetup, and each test
 * skips when no device can be attached. Each test writes an image into a temporary folder and
 * attaches it, and TearDown detaches every device that was attached. The tests check reads against
 * the image's pattern bytes, write protection from read-only attachment, and config files read
 * from an unmounted FAT partition.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "card/CardDevice.h"
#include "card/FatImage.h"
#include "card/FileBlockDevice.h"
#include "card/SourceConfigFiles.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

// Attaches an image to a free loop device; empty when this machine does not allow it.
std::string AttachLoop(const std::string& image, bool readOnly) {
    // -f picks a free loop device and --show prints its path, which is the only output read back.
    std::string cmd = std::string("losetup ") + (readOnly ? "-r " : "") + "-f --show '" + image + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    char line[256] = {0};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = ::pclose(p);
    // No output line or a nonzero exit status from losetup both count as failure.
    if (!got || status != 0) return {};
    std::string dev = line;
    while (!dev.empty() && (dev.back() == '\n' || dev.back() == ' ')) dev.pop_back();
    return dev;
}

class LoopDevice : public testing::Test {
protected:
    void TearDown() override {
        // Detach failures are ignored.
        for (const std::string& d : attached_) std::system(("losetup -d '" + d + "' 2>/dev/null").c_str());
    }
    std::string Attach(bool readOnly) {
        std::string d = AttachLoop(image_, readOnly);
        if (!d.empty()) attached_.push_back(d);
        return d;
    }
    void MakeImage(size_t sectors) { test::WriteFile(image_, test::Pattern(sectors * 512)); }
    test::TempDir dir_;
    // dir_ is declared first, so it already exists when image_ is built from it.
    std::string image_ = dir_ / "card.img";
    std::vector<std::string> attached_;
};

TEST_F(LoopDevice, CardReadThroughALoopDeviceEqualsTheImage) {
    MakeImage(256);
    const std::string dev = Attach(false);
    if (dev.empty()) GTEST_SKIP() << "losetup is not available here";
    CCardDevice card;
    card.isDrive = true;
    // The device path opens with a trailing slash appended.
    ASSERT_TRUE(card.Open(dev + "/"));
    EXPECT_EQ(card.DiskSize, 256u * 512);
    // DiskSize is in bytes, while SectorCount is in the device's reported sector size.
    EXPECT_EQ(card.SectorCount, 256u * 512 / card.Device()->ReportedSectorSize());
    std::vector<uint8_t> all(256 * 512);
    ASSERT_TRUE(card.ReadSectors(all, 0, 256));
    EXPECT_EQ(all, test::Pattern(256 * 512));
    std::vector<uint8_t> one(512);
    // Sectors 0..255 exist, so 256 is the first one out of range.
    EXPECT_FALSE(card.ReadSector(one, 256)); // past the end
    // A loop device is a fixed disk: never opened for writing.
    CCardDevice w;
    w.isDrive = true;
    EXPECT_FALSE(w.OpenForWrite(dev));
    EXPECT_FALSE(w.IsOpen());
    // card was opened only for reading, so its write must not succeed.
    EXPECT_NE(card.WriteSector(one, 3), kWriteOk);
}

TEST_F(LoopDevice, ReadOnlyBlockDeviceIsWriteProtected) {
    MakeImage(64);
    const std::string dev = Attach(true);
    if (dev.empty()) GTEST_SKIP() << "losetup is not available here";
    FileOpenResult w = FileBlockDevice::Open(dev, FileAccess::ReadWrite);
    EXPECT_FALSE(w.device);
    EXPECT_EQ(w.status, IoStatus::WriteProtected);

    // ReadWrite is refused on a read-only loop device, but ReadWriteIfAllowed gives a device
    // flagged as write-protected.
    FileOpenResult r = FileBlockDevice::Open(dev, FileAccess::ReadWriteIfAllowed);
    ASSERT_TRUE(r.device);
    EXPECT_TRUE(r.device->IsWriteProtected());
    CCardDevice card;
    card.isDrive = true;
    ASSERT_TRUE(card.OpenDevice(std::move(r.device)));
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(card.ReadSector(buf, 5));
    EXPECT_EQ(buf[9], test::PatternByte(5 * 512 + 9));
    EXPECT_EQ(card.WriteSector(buf, 5), kWriteProtected);
    EXPECT_FALSE(card.OpenDeviceForWrite(card.Device()));
    // The refused write open leaves DiskSize at the write-protected marker.
    EXPECT_EQ(card.DiskSize, kDiskSizeWriteProtected);
}

// A card whose FAT partition nobody mounted (a loop device without partition
// scanning): its config files are read from the partition on the disk, read only.
TEST_F(LoopDevice, AnUnmountedCardsConfigFilesAreReadFromItsFatPartition) {
    const std::string version = "[INFO]\nVER=L1.0\n";
    std::string err;
    const std::string img =
        test::CardWithFatFiles(R"({"model": 30})", "loop-config", {{"config/", ""}, {"config/version.ini", version}}, &err);
    ASSERT_FALSE(img.empty()) << err;
    // The copy keeps the image sparse, and the built image is removed once copied.
    ASSERT_EQ(std::system(("cp --sparse=always '" + img + "' '" + image_ + "'").c_str()), 0);
    std::filesystem::remove(img);
    const std::string dev = Attach(true);
    if (dev.empty()) GTEST_SKIP() << "losetup is not available here";
    const CardSourceResult r = CardSourceResolver().Resolve(dev);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.source.kind, CardSourceKind::Disk);
    // The test needs the partition unmounted, so a config root found means a mount and skips the
    // test.
    if (!r.source.configRoot.empty()) GTEST_SKIP() << "something mounted the loop device's partition";

    const auto files = OpenSourceConfigFiles(dev, true);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->Read("version.ini"), version);
    EXPECT_EQ(files->WritableRoot(), "");
    CCardDevice card;
    card.isDrive = true;
    ASSERT_TRUE(card.Open(dev));
    const auto opened = CardConfigFiles(card);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->Exists("version.ini"));
    // time.ini was never put on the card.
    EXPECT_FALSE(opened->Exists("time.ini"));
}

} // namespace
} // namespace corvid
