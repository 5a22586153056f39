// Which cards may be written. A card image file may; a disk only when it is
// removable (an SD card in a reader or slot), does not hold the running system's
// root file system or swap, and none of its partitions is mounted except the
// card's own FAT partition (partition 1), which the formatter unmounts first.
// Every refusal comes before any write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CardSourceResolver.h"

namespace corvid {

// Where the system's tables are read from; tests point these at fixture trees.
struct SystemRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string dev = "/dev";

    CardSourceResolver Resolver() const { return CardSourceResolver(proc, sys, dev); }
};

enum class WriteSafetyVerdict : uint8_t {
    Allowed = 0,
    Unresolvable,          // the path leads to no image file and no single disk
    NotRemovable,          // a fixed disk
    HoldsRoot,             // the disk holds the root file system
    InUse,                 // another partition (or the whole disk, or swap) is in use
};

struct DiskPartition {
    std::string name;   // "sdb1", "mmcblk0p2"
    int number = 0;     // partition number
    std::string dev;    // "major:minor"
};

struct WriteSafetyResult {
    WriteSafetyVerdict verdict = WriteSafetyVerdict::Unresolvable;
    CardSource source;
    // Mount points of partition 1, which a format unmounts before it writes.
    std::vector<std::string> cardMounts;
    std::string message; // why it was refused ("" when allowed)

    bool Allowed() const { return verdict == WriteSafetyVerdict::Allowed; }
};

// The partitions the kernel shows for a disk (sysfs), in no particular order.
std::vector<DiskPartition> DiskPartitions(const SystemRoots& roots, const std::string& diskName);

// The whole disks behind the block device name (itself or its parent; the
// underlying disks of a device-mapper or RAID volume).
std::vector<std::string> UnderlyingDisks(const SystemRoots& roots, const std::string& blockName);

// Checks whether the card at path may be written.
WriteSafetyResult CheckWriteSafety(const std::string& path, const SystemRoots& roots = {});

} // namespace corvid
