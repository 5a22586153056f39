/*
 * Builds a fake /proc, /sys and /dev tree under a temporary folder and runs CheckWriteSafety
 * against it through SystemRoots. Only the SD card's mounted partition 1 may be written. Other
 * paths fail in their own ways: a fixed disk, a reader whose partition 2 is mounted, an unmounted
 * folder, the disk that holds / and a card with a swap partition. A plain image file is allowed.
 * CFormatter must refuse a fixed disk before its job callback runs, and must leave the disk's
 * bytes as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "card/Formatter.h"
#include "card/WriteSafety.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// A /proc + /sys + /dev tree: an SD card (mmcblk0, partition 1 mounted), a USB card
// reader whose partition 2 is mounted (sdb), a removable disk that holds / (sdc),
// and a fixed disk (vda) that is mounted on a folder.
class SafetyFixture : public testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        roots_ = SystemRoots{root_ + "/proc", root_ + "/sys", root_ + "/dev"};
        // Every mount point that mountinfo names must exist, and "other" stays unmounted unless a
        // test adds a line for it.
        for (const char* m : {"card", "stick", "fixed", "other"}) fs::create_directories(root_ + "/mnt/" + m);
        fs::create_directories(root_ + "/dev");
        // The card's removable flag is written as 0 here, yet the tests still expect its mount to
        // be allowed.
        Disk("devices/platform/mmc_host/mmc0/mmc0:0001/block", "mmcblk0", "179:0", "0");
        Part("devices/platform/mmc_host/mmc0/mmc0:0001/block", "mmcblk0", "mmcblk0p1", "179:1", 1);
        Part("devices/platform/mmc_host/mmc0/mmc0:0001/block", "mmcblk0", "mmcblk0p2", "179:2", 2);
        Disk("devices/pci0/usb2/2-1/host6/block", "sdb", "8:16", "1");
        Part("devices/pci0/usb2/2-1/host6/block", "sdb", "sdb1", "8:17", 1);
        Part("devices/pci0/usb2/2-1/host6/block", "sdb", "sdb2", "8:18", 2);
        Disk("devices/pci0/usb3/3-1/host7/block", "sdc", "8:32", "1");
        Part("devices/pci0/usb3/3-1/host7/block", "sdc", "sdc1", "8:33", 1);
        Disk("devices/pci0/virtio1/block", "vda", "254:0", "0");
        test::WriteText(root_ + "/dev/vda", "fixed disk bytes");
        fs::create_directories(root_ + "/proc/self");
        // By default / is sdc1 (8:33), so sdc holds the root before any test adds lines.
        Mounts("22 1 8:33 / / rw - ext4 /dev/sdc1 rw\n");
        test::WriteText(root_ + "/proc/swaps", "Filename Type Size Used Priority\n");
    }
    // Rewrites the whole mountinfo: the extra lines come first, then the card, stick and fixed
    // mounts, which are always kept. A test can add mounts but cannot drop those three.
    void Mounts(const std::string& extra) {
        test::WriteText(root_ + "/proc/self/mountinfo",
                        extra + "91 22 179:1 / " + root_ + "/mnt/card rw - vfat /dev/mmcblk0p1 rw\n"
                                "92 22 8:18 / " + root_ + "/mnt/stick rw - ext4 /dev/sdb2 rw\n"
                                "93 22 254:0 / " + root_ + "/mnt/fixed rw - ext4 /dev/vda rw\n");
    }
    std::string sys() const { return root_ + "/sys"; }
    // Creates missing parent folders first, since class/block, block and dev/block do not exist
    // until the first link goes in. create_directory_symlink throws if the link already exists, so
    // each name and each major:minor must be linked only once.
    void Link(const std::string& link, const std::string& target) {
        fs::create_directories(fs::path(link).parent_path());
        fs::create_directory_symlink(target, link);
    }
    // Lays out a whole disk: dev holds major:minor and removable holds the flag. It is reachable
    // by name under class/block and block, and by major:minor under dev/block.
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
    // A partition lives inside its disk's folder and records its number in partition. It is linked
    // under class/block and dev/block but not under block, which lists disks only.
    void Part(const std::string& parent, const std::string& disk, const std::string& name, const std::string& dev, int n) {
        const std::string dir = sys() + "/" + parent + "/" + disk + "/" + name;
        fs::create_directories(dir);
        test::WriteText(dir + "/dev", dev + "\n");
        test::WriteText(dir + "/partition", std::to_string(n) + "\n");
        Link(sys() + "/class/block/" + name, dir);
        Link(sys() + "/dev/block/" + dev, dir);
    }

    test::TempDir dir_;
    std::string root_;
    SystemRoots roots_;
};

TEST_F(SafetyFixture, OnlyARemovableCardWithItsOwnFatPartitionMountedIsAllowed) {
    const WriteSafetyResult card = CheckWriteSafety(root_ + "/mnt/card", roots_);
    ASSERT_TRUE(card.Allowed()) << card.message;
    EXPECT_EQ(card.source.diskName, "mmcblk0");
    ASSERT_EQ(card.cardMounts.size(), 1u);
    EXPECT_EQ(card.cardMounts[0], root_ + "/mnt/card");

    struct Case {
        std::string path;
        WriteSafetyVerdict verdict;
        const char* says;
    };
    // The stick fails because its mounted partition is 2, and the message names sdb2. "other" is
    // not a mount point, so its source cannot be resolved at all.
    const Case cases[] = {
        {root_ + "/mnt/fixed", WriteSafetyVerdict::NotRemovable, "not a removable disk"},
        {root_ + "/mnt/stick", WriteSafetyVerdict::InUse, "sdb2 is mounted on"},
        {root_ + "/mnt/other", WriteSafetyVerdict::Unresolvable, "neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const WriteSafetyResult r = CheckWriteSafety(c.path, roots_);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        // cardMounts is filled only when the card is allowed; every refusal leaves it empty.
        EXPECT_TRUE(r.cardMounts.empty());
    }
}

TEST_F(SafetyFixture, TheRootDiskAndSwapAreRefused) {
    // sdc holds / (through its partition 1, which is partition 1 and would pass the mount rule).
    Mounts("22 1 8:33 / / rw - ext4 /dev/sdc1 rw\n"
           "95 22 8:33 / " + root_ + "/mnt/other rw - ext4 /dev/sdc1 rw\n");
    const WriteSafetyResult r = CheckWriteSafety(root_ + "/mnt/other", roots_);
    EXPECT_EQ(r.verdict, WriteSafetyVerdict::HoldsRoot);

    // The swap line names mmcblk0p2, not the mounted p1, so the whole card counts as in use.
    test::WriteText(root_ + "/proc/swaps", "Filename Type Size Used Priority\n/dev/mmcblk0p2 partition 100 0 -2\n");
    const WriteSafetyResult s = CheckWriteSafety(root_ + "/mnt/card", roots_);
    EXPECT_EQ(s.verdict, WriteSafetyVerdict::InUse);
    EXPECT_NE(s.message.find("swap"), std::string::npos);
}

TEST_F(SafetyFixture, ImageFilesAreAllowed) {
    const std::string img = root_ + "/card.img";
    // 1024 zero bytes are enough; the kind comes from the path being a regular file.
    test::WriteFile(img, std::vector<uint8_t>(1024));
    const WriteSafetyResult r = CheckWriteSafety(img, roots_);
    EXPECT_TRUE(r.Allowed());
    EXPECT_EQ(r.source.kind, CardSourceKind::ImageFile);
}

// Ask always agrees, so only the safety check can stop a format, and Tell keeps every text shown
// to the user.
struct TellRecorder : IUserPrompt {
    std::vector<std::string> told;
    bool Ask(const std::string&, const std::string&, bool) override { return true; }
    void Tell(const std::string&, const std::string& text) override { told.push_back(text); }
};

TEST_F(SafetyFixture, AFormatOfAFixedDiskIsRefusedBeforeAnyWrite) {
    // Both the quick and the full format must be stopped at the same point.
    for (uint8_t kind : {kFormatQuick, kFormatFull}) {
        CFormatter f(root_ + "/mnt/fixed", 30);
        f.roots = roots_;
        TellRecorder prompt;
        f.prompt = &prompt;
        f.formatKind = kind;
        f.ReadCard();
        int jobs = 0;
        // The comma expression counts the call and still returns 1. Format returns 2 with the
        // count still 0, so no job ever started.
        EXPECT_EQ(f.Format([&](IJob&, uint8_t) { return ++jobs, 1; }), 2);
        EXPECT_TRUE(f.Refused());
        EXPECT_EQ(jobs, 0);
        ASSERT_EQ(prompt.told.size(), 1u);
        EXPECT_NE(prompt.told[0].find("not a removable disk"), std::string::npos);
    }
    // The fake fixed disk still holds its original text, so nothing wrote to it.
    std::ifstream in(root_ + "/dev/vda");
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "fixed disk bytes");
}

} // namespace
} // namespace corvid
