// A card image on a loop device, seen through udisks2 on a bus of the test's own:
// listed with its partition, opened for user nobody through udisks2 with the same
// bytes that root reads directly, and its detach and attach announced.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "cli/CliRunner.h"
#include "platform/CardDriveList.h"
#include "platform/DeviceDoor.h"
#include "platform/UdisksClient.h"
#include "platform/UdisksMonitor.h"
#include "udisks/SystemServices.h"

namespace {

namespace fs = std::filesystem;
using corvid::UdisksBlock;

class UdisksCardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        services_ = new test::SystemServices;
        if (!services_->Start(reason_)) return;
        std::string error;
        image_ = corvid::test::BuildCard(R"({"sectors": 1000000})", "udisks-card", &error);
        if (image_.empty()) {
            reason_ = "corvid-mkcard failed: " + error;
            return;
        }
        loop_ = services_->AttachLoop(image_.string());
        if (loop_.empty()) {
            reason_ = "no loop device could be attached here (losetup failed)";
            return;
        }
        if (!WaitForBlock(loop_) || !WaitForBlock(loop_ + "p1")) {
            reason_ = "udisks2 did not show " + loop_;
            return;
        }
        ready_ = true;
    }
    static void TearDownTestSuite() {
        delete services_; // detaches the loop devices it attached, stops what it started
        services_ = nullptr;
        if (!image_.empty()) fs::remove(image_);
    }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << reason_;
    }

    static bool WaitForBlock(const std::string& device) {
        corvid::CUdisksClient client;
        for (int i = 0; i < 200; ++i) {
            std::vector<UdisksBlock> blocks;
            std::string error;
            if (client.ListBlocks(blocks, error))
                for (const UdisksBlock& b : blocks)
                    if (b.device == device && b.size > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Sectors [first, first + count) of the image file, in hex.
    static std::string ImageHex(uint64_t first, uint32_t count) {
        std::ifstream in(image_, std::ios::binary);
        in.seekg(std::streamoff(first * 512));
        std::string bytes(size_t(count) * 512, '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        std::string hex;
        char two[3];
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        return hex + "\n";
    }

    // Runs the sector reader as user nobody (no groups, no capabilities).
    static int ReadAsNobody(const std::vector<std::string>& env, const std::string& first, const std::string& count,
                            std::string& out) {
        std::vector<std::string> args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                         "--inh-caps=-all", "env"};
        args.insert(args.end(), env.begin(), env.end());
        args.insert(args.end(), {CORVID_READ_SECTORS, loop_, first, count});
        return test::RunProgram(args, &out, true);
    }

    static inline test::SystemServices* services_ = nullptr;
    static inline std::string reason_;
    static inline bool ready_ = false;
    static inline fs::path image_;
    static inline std::string loop_;
};

TEST_F(UdisksCardTest, ListsTheCardWithItsFatPartition)
{
    corvid::CUdisksClient client;
    std::vector<UdisksBlock> blocks;
    std::string error;
    ASSERT_TRUE(client.ListBlocks(blocks, error)) << error;
    const UdisksBlock* disk = nullptr;
    for (const UdisksBlock& b : blocks)
        if (b.device == loop_) disk = &b;
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->isPartition);
    EXPECT_EQ(disk->size, fs::file_size(image_));
    // The card builder's partition 1 is the FAT partition labelled RERUVOZA1.
    const UdisksBlock* first = nullptr;
    for (const UdisksBlock& b : blocks)
        if (b.isPartition && b.table == disk->objectPath && b.partitionNumber == 1) first = &b;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->device, loop_ + "p1");
    EXPECT_EQ(first->idType, "vfat");
    EXPECT_EQ(first->idLabel, "RERUVOZA1");

    // A loop device is no removable drive, so it is not offered as a card ...
    const std::string name = loop_.substr(5);
    std::string removable;
    std::ifstream("/sys/block/" + name + "/removable") >> removable;
    ASSERT_EQ(removable, "0");
    for (const corvid::CardDrive& d : corvid::RemovableCardDrives(blocks)) EXPECT_NE(d.device, loop_);
    // ... until sysfs (here a copy of its entry that says so) calls it removable.
    const fs::path sys = fs::path(services_->Folder()) / "sys";
    fs::create_directories(sys / "block" / name);
    std::ofstream(sys / "block" / name / "removable") << "1\n";
    const std::vector<corvid::CardDrive> drives =
        corvid::RemovableCardDrives(blocks, corvid::CardSourceResolver("/proc", sys.string(), "/dev"));
    const corvid::CardDrive* card = nullptr;
    for (const corvid::CardDrive& d : drives)
        if (d.device == loop_) card = &d;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->openPath, loop_); // not mounted: the disk node itself
    ASSERT_FALSE(card->partitions.empty());
    EXPECT_EQ(card->partitions.front().device, loop_ + "p1");
    EXPECT_NE(card->text.find(name + "p1 RERUVOZA1"), std::string::npos) << card->text;
}

TEST_F(UdisksCardTest, NobodyReadsThroughUdisksWhatRootReadsDirectly)
{
    const std::string expected = ImageHex(0, 2) ;
    std::string root;
    ASSERT_EQ(test::RunProgram({CORVID_READ_SECTORS, loop_, "0", "2"}, &root), 0);
    EXPECT_EQ(root, expected);

    // Without udisks2 the user is refused, and told what would help.
    std::string refused;
    EXPECT_EQ(ReadAsNobody({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus"}, "0", "2", refused), 3);
    EXPECT_NE(refused.find(corvid::kCardAccessAdvice), std::string::npos) << refused;

    // With udisks2 (and polkit's grant) nobody reads the same bytes, at the start and
    // at the FAT partition's boot sector (sector 63).
    std::string viaDoor;
    ASSERT_EQ(ReadAsNobody({"DBUS_SYSTEM_BUS_ADDRESS=" + services_->BusAddress()}, "0", "2", viaDoor), 0) << viaDoor;
    EXPECT_EQ(viaDoor, expected);
    ASSERT_EQ(ReadAsNobody({"DBUS_SYSTEM_BUS_ADDRESS=" + services_->BusAddress()}, "63", "1", viaDoor), 0) << viaDoor;
    EXPECT_EQ(viaDoor, ImageHex(63, 1));
}

TEST_F(UdisksCardTest, TheCommandLineOpensTheCardForNobodyToo)
{
    std::string root;
    ASSERT_EQ(test::RunProgram({CORVID_CLI, "info", loop_}, &root, true), 0) << root;
    std::vector<std::string> args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     "--inh-caps=-all", CORVID_CLI, "info", loop_};
    std::string nobody;
    EXPECT_EQ(test::RunProgram(args, &nobody, true), 0) << nobody;
    EXPECT_EQ(nobody, root);
}

TEST_F(UdisksCardTest, DetachAndAttachAreAnnounced)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<corvid::DeviceEvent> events;
    corvid::CUdisksMonitor monitor;
    std::string error;
    ASSERT_TRUE(monitor.Start(
        [&](const corvid::DeviceEvent& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
            changed.notify_all();
        },
        error))
        << error;
    auto seen = [&](corvid::DeviceEvent::Kind kind, const std::string& device) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const corvid::DeviceEvent& e : events)
                if (e.kind == kind && e.device == device) return true;
            return false;
        });
    };

    const std::string detached = loop_;
    ASSERT_TRUE(services_->DetachLoop(detached));
    EXPECT_TRUE(seen(corvid::DeviceEvent::Removed, detached));

    loop_ = services_->AttachLoop(image_.string());
    ASSERT_FALSE(loop_.empty());
    EXPECT_TRUE(seen(corvid::DeviceEvent::Added, loop_));
    monitor.Stop();
    EXPECT_FALSE(monitor.Running());
}

} // namespace
