/*
 * Tests mountinfo parsing and CardSourceResolver, which turns a path (a mount point, an image file
 * or a block device node) into the source to open. ResolverFixture builds a fake /proc and /sys
 * under a temporary directory and constructs the resolver with those roots, so it reads the
 * fixture's files rather than the system's. The sysfs tree follows the kernel's layout: disk
 * directories hold dev, removable and ro files, partitions sit inside their disk with a partition
 * file, and class/block, block and dev/block hold symlinks to them. A result carries ok and then
 * the source's kind, disk name, device path and config root, or a failure point and an errno
 * value.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/CardSourceResolver.h"
#include "platform/MountInfo.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

TEST(MountInfo, OctalEscapesAreDecoded) {
    struct Case {
        const char* in;
        const char* out;
    };
    // \040 is an octal space, \011 a tab, \012 a newline and \134 a backslash; a cut-off escape or
    // one with a non-octal digit is kept as it stands.
    const Case cases[] = {
        {"/media/u/CARD\\0401", "/media/u/CARD 1"},
        {"a\\011b\\012c", "a\tb\nc"},
        {"back\\134slash", "back\\slash"},
        {"plain", "plain"},
        {"short\\04", "short\\04"},
        {"bad\\09x", "bad\\09x"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeMountField(c.in), c.out) << c.in;
}

TEST(MountInfo, OptionalFieldsAndMalformedLines) {
    // The first line has the optional fields master:1 and shared:3 before the '-' separator, after
    // which come fsType and source; the line with too few fields is dropped, so two entries
    // remain.
    auto e = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 shared:3 - ext3 /dev/root rw,errors=continue\n"
        "garbage line\n"
        "37 35 8:17 / /media/u/My\\040Card rw - vfat /dev/sdb1 rw\n");
    ASSERT_EQ(e.size(), 2u);
    // major and minor come from the third field, 98:0 and 8:17.
    EXPECT_EQ(e[0].major, 98u);
    EXPECT_EQ(e[0].root, "/mnt1");
    EXPECT_EQ(e[0].mountPoint, "/mnt2");
    EXPECT_EQ(e[0].fsType, "ext3");
    EXPECT_EQ(e[0].source, "/dev/root");
    EXPECT_EQ(e[1].minor, 17u);
    EXPECT_EQ(e[1].mountPoint, "/media/u/My Card");
    EXPECT_EQ(e[1].source, "/dev/sdb1");
}

// A small /proc + /sys tree: an SD card (mmcblk0, two partitions, the first mounted on a
// path with a blank), a fixed virtio disk, a USB stick, a device-mapper volume over two
// disks and a tmpfs.
class ResolverFixture : public testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        mnt_ = root_ + "/mnt";
        // plain and bind both exist on disk, but only bind appears in mountinfo, so plain is no
        // mount point.
        for (const char* m : {"CARD 1", "sys", "dm", "tmp", "plain", "bind"}) fs::create_directories(mnt_ + "/" + m);
        // The removable file alone does not decide removability here: mmcblk0 and sdb write 0 yet
        // are expected to be removable, while sdc writes 1.
        Disk("devices/platform/mmc_host/mmc0/mmc0:0001/block", "mmcblk0", "179:0", "0");
        Part("devices/platform/mmc_host/mmc0/mmc0:0001/block", "mmcblk0", "mmcblk0p1", "179:1", 1);
        Part("devices/platform/mmc_host/mmc0/mmc0:0001/block", "mmcblk0", "mmcblk0p2", "179:2", 2);
        Disk("devices/pci0000:00/0000:00:04.0/virtio1/block", "vda", "254:0", "0");
        Part("devices/pci0000:00/0000:00:04.0/virtio1/block", "vda", "vda1", "254:1", 1);
        Disk("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block", "sdb",
             "8:16", "0");
        Disk("devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block", "sdc", "8:32", "1");
        Disk("devices/virtual/block", "dm-0", "253:0", "0");
        fs::create_directories(sys() + "/devices/virtual/block/dm-0/slaves/vda1");
        fs::create_directories(root_ + "/proc/self");
        // Mount 90 binds the partition's DCIM subdirectory and mount 91 its root, written with
        // \040 for the blank; configRoot must come from 91.
        test::WriteText(root_ + "/proc/self/mountinfo",
                        "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                        "90 22 179:1 /DCIM " + mnt_ + "/bind rw - vfat /dev/mmcblk0p1 rw\n"
                        "91 22 179:1 / " + mnt_ + "/CARD\\0401 rw,relatime shared:7 - vfat /dev/mmcblk0p1 rw\n"
                        "92 22 254:1 / " + mnt_ + "/sys rw - ext4 /dev/vda1 rw\n"
                        "93 22 253:0 / " + mnt_ + "/dm rw - ext4 /dev/mapper/vg-lv rw\n"
                        "94 22 0:44 / " + mnt_ + "/tmp rw - tmpfs tmpfs rw\n");
        // devicePath values are built under this dev root whether or not the node exists there.
        resolver_ = CardSourceResolver(root_ + "/proc", sys(), root_ + "/dev");
    }
    std::string sys() const { return root_ + "/sys"; }
    // Parent directories are created first, because a symlink cannot be made in a missing
    // directory.
    void Link(const std::string& link, const std::string& target) {
        fs::create_directories(fs::path(link).parent_path());
        fs::create_directory_symlink(target, link);
    }
    // Creates the disk's directory under its parent device path and the links in class/block,
    // block and dev/block, the last named major:minor.
    void Disk(const std::string& parent, const std::string& name, const std::string& dev, const std::string& removable) {
        const std::string dir = sys() + "/" + parent + "/" + name;
        fs::create_directories(dir);
        test::WriteText(dir + "/dev", dev + "\n");
        test::WriteText(dir + "/removable", removable + "\n");
        test::WriteText(dir + "/ro", "0\n");
        Link(sys() + "/class/block/" + name, dir);
        Link(sys() + "/block/" + name, dir);
        Link(sys() + "/dev/block/" + dev, dir);
    }
    // A partition gets no link under block/, and its directory is nested in the disk's.
    void Part(const std::string& parent, const std::string& disk, const std::string& name, const std::string& dev, int n) {
        const std::string dir = sys() + "/" + parent + "/" + disk + "/" + name;
        fs::create_directories(dir);
        test::WriteText(dir + "/dev", dev + "\n");
        test::WriteText(dir + "/partition", std::to_string(n) + "\n");
        Link(sys() + "/class/block/" + name, dir);
        Link(sys() + "/dev/block/" + dev, dir);
    }

    test::TempDir dir_;
    std::string root_, mnt_;
    CardSourceResolver resolver_;
};

TEST_F(ResolverFixture, MountPointLeadsToTheWholeDiskWithOrWithoutTrailingSlash) {
    for (const std::string& p : {mnt_ + "/CARD 1", mnt_ + "/CARD 1/"}) {
        SCOPED_TRACE(p);
        // The trailing slash must not change the result.
        CardSourceResult r = resolver_.Resolve(p);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.source.kind, CardSourceKind::Disk);
        EXPECT_EQ(r.source.diskName, "mmcblk0");
        EXPECT_EQ(r.source.devicePath, root_ + "/dev/mmcblk0");
        EXPECT_EQ(r.source.configRoot, mnt_ + "/CARD 1"); // the whole-file-system mount, not the bind
    }
    // Resolve accepts a non-removable disk too: the sys mount leads to vda.
    CardSourceResult sysDisk = resolver_.Resolve(mnt_ + "/sys");
    ASSERT_TRUE(sysDisk.ok);
    EXPECT_EQ(sysDisk.source.diskName, "vda");
}

TEST_F(ResolverFixture, PicksThatLeadToNoSingleDiskFail) {
    struct Case {
        std::string path;
        int point;
        int error;
    };
    // failurePoint 1 with ENOENT means the path does not exist; 2 with ENODEV means it exists but
    // no single whole disk stands behind it.
    const Case cases[] = {
        {mnt_ + "/dm", 2, ENODEV},     // a volume over two disks
        {mnt_ + "/tmp", 2, ENODEV},    // no block device behind it
        {mnt_ + "/plain", 2, ENODEV},  // not a mount point
        {mnt_ + "/missing", 1, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CardSourceResult r = resolver_.Resolve(c.path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failurePoint, c.point);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST_F(ResolverFixture, ImageFileIsItsOwnSource) {
    const std::string img = root_ + "/card.img";
    test::WriteFile(img, std::vector<uint8_t>(1024));
    // A regular file resolves to itself as an ImageFile with an empty config root.
    CardSourceResult r = resolver_.Resolve(img);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.source.kind, CardSourceKind::ImageFile);
    EXPECT_EQ(r.source.devicePath, img);
    EXPECT_EQ(r.source.configRoot, "");
}

TEST_F(ResolverFixture, PartitionsDisksAndRemovability) {
    EXPECT_EQ(resolver_.WholeDiskOf("mmcblk0p2"), "mmcblk0");
    EXPECT_EQ(resolver_.WholeDiskOf("mmcblk0"), "mmcblk0");
    // WholeDiskOf gives an empty string for dm-0 and for a name that would climb out of sysfs.
    EXPECT_EQ(resolver_.WholeDiskOf("dm-0"), "");
    EXPECT_EQ(resolver_.WholeDiskOf("../etc"), "");
    // BlockNameOf turns the number pair 179:2 into the partition's name.
    EXPECT_EQ(resolver_.BlockNameOf(179, 2), "mmcblk0p2");
    EXPECT_EQ(resolver_.FirstPartitionMountPoint("mmcblk0"), mnt_ + "/CARD 1");
    // sdb has no partition, so no mount point is found for it.
    EXPECT_EQ(resolver_.FirstPartitionMountPoint("sdb"), "");
    struct Case {
        const char* disk;
        bool removable;
    };
    const Case cases[] = {{"mmcblk0", true}, {"sdb", true}, {"sdc", true}, {"vda", false}, {"dm-0", false},
                          {"nosuch", false}};
    for (const Case& c : cases) EXPECT_EQ(resolver_.IsRemovableDisk(c.disk), c.removable) << c.disk;
}

TEST_F(ResolverFixture, BlockDeviceNodeOfAPartitionLeadsToItsDisk) {
    fs::create_directories(root_ + "/dev");
    const std::string node = root_ + "/dev/mmcblk0p2";
    // Creating a block node needs privileges, so the test skips where mknod is refused; the node's
    // number 179:2 leads to mmcblk0.
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(179, 2)) != 0) GTEST_SKIP() << "mknod not permitted";
    CardSourceResult r = resolver_.Resolve(node);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.source.diskName, "mmcblk0");
    // The config root is partition 1's mount point even though the node is partition 2.
    EXPECT_EQ(r.source.configRoot, mnt_ + "/CARD 1");
}

} // namespace
} // namespace corvid
