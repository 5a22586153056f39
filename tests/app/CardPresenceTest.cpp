// Which device events are the open card's removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/CardPresence.h"

namespace corvid {
namespace {

// Only the watched whole-disk device going away counts. Its partition, another card, an addition,
// or a name that is only a prefix of the disk do not count, and after Clear nothing does.
TEST(CardPresence, OnlyTheWholeDiskGoingAwayIsTheCardsRemoval)
{
    CCardPresence presence;
    presence.WatchDevice("/media/driver/RERUVOZA1", "/dev/mmcblk0");
    struct Case {
        DeviceEvent::Kind kind;
        const char* device;
        bool removal;
    };
    const Case cases[] = {
        {DeviceEvent::Removed, "/dev/mmcblk0", true},
        {DeviceEvent::Removed, "/dev/mmcblk0p1", false}, // a partition table read again
        {DeviceEvent::Removed, "/dev/mmcblk1", false},   // another card
        {DeviceEvent::Added, "/dev/mmcblk0", false},
        {DeviceEvent::Removed, "/dev/mmcblk", false},
    };
    // The device name is streamed into the failure message, so a failing case names its row.
    for (const Case& c : cases) EXPECT_EQ(presence.IsRemoval({c.kind, c.device}), c.removal) << c.device;
    presence.Clear();
    EXPECT_FALSE(presence.IsRemoval({DeviceEvent::Removed, "/dev/mmcblk0"}));
}

TEST(CardPresence, AnImageFileOrAFolderHasNoDiskToLose)
{
    // The process id in the name keeps concurrent test runs from sharing the file; the file holds
    // 4096 zero bytes.
    const std::string image = testing::TempDir() + "/presence-" + std::to_string(::getpid()) + ".img";
    std::ofstream(image) << std::string(4096, '\0');
    CCardPresence presence;
    presence.Watch(image);
    EXPECT_EQ(presence.Path(), image);
    // A regular file has no disk device, so no removal event can match it. Watch("") then empties
    // the watched path.
    EXPECT_EQ(presence.DiskDevice(), "");
    EXPECT_FALSE(presence.IsRemoval({DeviceEvent::Removed, "/dev/sdb"}));
    std::filesystem::remove(image);
    presence.Watch("");
    EXPECT_EQ(presence.Path(), "");
}

} // namespace
} // namespace corvid
