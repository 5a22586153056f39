// The pieces around udisks2 that need no running system: block object names, the
// removable card list, the advice on a refused card, and the disk control's use of
// the device door for unmounting and rescanning.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "card/DiskControl.h"
#include "platform/CardDriveList.h"
#include "platform/DeviceDoor.h"
#include "platform/UdisksClient.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

TEST(UdisksNames, BlockObjectPathsNameTheirDeviceNodes)
{
    // udisks2 writes every character outside [A-Za-z0-9] of a device name as _XX (hex).
    const std::pair<const char*, const char*> cases[] = {
        {"/org/freedesktop/UDisks2/block_devices/sdb", "/dev/sdb"},
        {"/org/freedesktop/UDisks2/block_devices/mmcblk0p1", "/dev/mmcblk0p1"},
        {"/org/freedesktop/UDisks2/block_devices/dm_2d0", "/dev/dm-0"},
        {"/org/freedesktop/UDisks2/block_devices/a_5fb", "/dev/a_b"},
        {"/org/freedesktop/UDisks2/drives/Card_Reader_1", ""},
        {"/org/freedesktop/UDisks2/block_devices/", ""},
    };
    // A path outside block_devices, or one with no name after it, yields an empty device.
    for (const auto& [path, device] : cases) EXPECT_EQ(DeviceOfBlockObject(path), device) << path;
}

TEST(CardAccess, RefusedPermissionCarriesTheAdvice)
{
    // EACCES and EPERM get the strerror text followed by "; " and kCardAccessAdvice; other errors
    // get the strerror text alone.
    EXPECT_EQ(CardAccessFailureText(EACCES), std::string(std::strerror(EACCES)) + "; " + kCardAccessAdvice);
    EXPECT_EQ(CardAccessFailureText(EPERM), std::string(std::strerror(EPERM)) + "; " + kCardAccessAdvice);
    EXPECT_EQ(CardAccessFailureText(ENOENT), std::strerror(ENOENT));
}

// A non-empty table marks the block as a partition of that disk's object path, and number is its
// partition number.
UdisksBlock Block(const std::string& name, uint64_t size, bool removable, const std::string& table = "",
                  uint32_t number = 0)
{
    UdisksBlock b;
    b.objectPath = "/org/freedesktop/UDisks2/block_devices/" + name;
    b.device = "/dev/" + name;
    b.size = size;
    b.driveRemovable = removable;
    b.isPartition = !table.empty();
    b.table = table.empty() ? "" : "/org/freedesktop/UDisks2/block_devices/" + table;
    b.partitionNumber = number;
    return b;
}

TEST(CardDriveList, RemovableDrivesWithAMediumAndTheirPartitions)
{
    std::vector<UdisksBlock> blocks;
    // Blocks are added out of order, sdb2 before sdb1 and partitions around their disks, so the
    // expected list shows that drives and partitions are sorted, not kept in input order.
    blocks.push_back(Block("sdb2", 7465369600, true, "sdb", 2));
    UdisksBlock fat = Block("sdb1", 482344960, true, "sdb", 1);
    fat.idLabel = "RERUVOZA1";
    fat.mountPoints = {"/media/driver/RERUVOZA1"};
    blocks.push_back(fat);
    UdisksBlock reader = Block("sdb", 7948206080, true);
    reader.driveModel = "Card Reader";
    blocks.push_back(reader);
    blocks.push_back(Block("sdc", 0, true));               // a reader without a card
    blocks.push_back(Block("nvme0n1", 512110190592, false)); // the system disk
    UdisksBlock unmounted = Block("mmcblk0", 31914983424, true);
    blocks.push_back(unmounted);
    blocks.push_back(Block("mmcblk0p1", 31913934848, true, "mmcblk0", 1));

    // An empty sysfs: only udisks2's word on removability counts.
    const fs::path empty = fs::path(testing::TempDir()) / ("corvid-empty-sys-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    const std::vector<CardDrive> drives =
        RemovableCardDrives(blocks, CardSourceResolver("/proc", empty.string(), "/dev"));
    fs::remove_all(empty);
    // sdc (size 0) and nvme0n1 (not removable) are left out, so only two drives remain.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].device, "/dev/mmcblk0");
    EXPECT_EQ(drives[0].openPath, "/dev/mmcblk0"); // nothing mounted: the disk node
    // The text joins device, size, the model if any, then each partition's name, label and mount
    // points, with ", " between partitions.
    EXPECT_EQ(drives[0].text, "/dev/mmcblk0 (31.9 GB) mmcblk0p1");
    EXPECT_EQ(drives[1].device, "/dev/sdb");
    EXPECT_EQ(drives[1].openPath, "/media/driver/RERUVOZA1"); // partition 1's mount point
    ASSERT_EQ(drives[1].partitions.size(), 2u);
    EXPECT_EQ(drives[1].partitions[0].partitionNumber, 1u);
    EXPECT_EQ(drives[1].text, "/dev/sdb (7.9 GB) Card Reader sdb1 RERUVOZA1 /media/driver/RERUVOZA1, sdb2");
}

TEST(CardDriveList, SizeTexts)
{
    // Sizes use decimal units: 482344960 bytes give 482 MB, 7948206080 give 7.9 GB, and sizes
    // under 1000 stay in bytes.
    const std::pair<uint64_t, const char*> cases[] = {
        {512, "512 B"}, {482344960, "482 MB"}, {7948206080, "7.9 GB"}, {31914983424, "31.9 GB"}, {999, "999 B"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// A door that records what it was asked.
struct RecordingDoor : IDeviceDoor {
    // Not used by these tests; returns an empty result.
    DoorOpenResult OpenDevice(const std::string&, bool, bool) override { return {}; }
    // Records each device asked for; when grant is false it fills error with the refusal text the
    // unmount test looks for.
    bool Unmount(const std::string& device, std::string& error) override
    {
        unmounted.push_back(device);
        if (!grant) error = "udisks2 did not unmount " + device + ": Not authorized";
        return grant;
    }
    bool Rescan(const std::string& device, std::string&) override
    {
        rescanned.push_back(device);
        return grant;
    }
    bool grant = true;
    std::vector<std::string> unmounted;
    std::vector<std::string> rescanned;
};

class DiskControlDoorTest : public testing::Test {
protected:
    // A minimal tree: disk sdz with partition sdz1 (8:241) mounted on root/mnt; the dev root is
    // never created.
    void SetUp() override
    {
        // The pid in the name keeps test processes running at the same time apart.
        root = fs::path(testing::TempDir()) / ("corvid-diskcontrol-" + std::to_string(::getpid()));
        fs::create_directories(root / "sys/class/block/sdz/sdz1");
        std::ofstream(root / "sys/class/block/sdz/dev") << "8:240\n";
        std::ofstream(root / "sys/class/block/sdz/sdz1/dev") << "8:241\n";
        std::ofstream(root / "sys/class/block/sdz/sdz1/partition") << "1\n";
        fs::create_directories(root / "proc/self");
        fs::create_directories(root / "mnt");
        std::ofstream(root / "proc/self/mountinfo")
            << "91 22 8:241 / " << (root / "mnt").string() << " rw - vfat /dev/sdz1 rw\n";
        roots.proc = (root / "proc").string();
        roots.sys = (root / "sys").string();
        roots.dev = (root / "dev").string();
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    SystemRoots roots;
};

TEST_F(DiskControlDoorTest, TheCardPartitionIsUnmountedThroughTheDoor)
{
    auto door = std::make_shared<RecordingDoor>();
    // The control works over the fixture's roots and the recording door.
    LinuxDiskControl control(roots, door);
    std::string error;
    EXPECT_TRUE(control.UnmountPartitions("sdz", error)) << error;
    // Only the mounted partition is passed to the door, as /dev/sdz1 rather than a path under the
    // fixture's dev root.
    EXPECT_EQ(door->unmounted, std::vector<std::string>{"/dev/sdz1"});

    // Refused by the door, and the fixture's folder is no mount point for the system
    // call either: both reasons are told.
    door->grant = false;
    EXPECT_FALSE(control.UnmountPartitions("sdz", error));
    EXPECT_NE(error.find("cannot unmount " + (root / "mnt").string()), std::string::npos) << error;
    EXPECT_NE(error.find("Not authorized"), std::string::npos) << error;
}

} // namespace
} // namespace corvid
