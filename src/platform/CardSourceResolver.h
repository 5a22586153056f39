// Turns what the user picked as a card into the medium to open: a card image file as
// it is, a block device or a mount point as the whole disk it belongs to. The /proc,
// /sys and /dev roots are parameters so that tests can use small fixture trees.
#pragma once

#include <string>
#include <vector>

#include "platform/MountInfo.h"

namespace corvid {

enum class CardSourceKind : uint8_t { None = 0, ImageFile = 1, Disk = 2 };

struct CardSource {
    CardSourceKind kind = CardSourceKind::None;
    std::string devicePath; // the image file, or devRoot + "/" + diskName
    std::string diskName;   // sysfs name of the whole disk ("sdb", "mmcblk0"); "" for images
    std::string configRoot; // mount point of the disk's first partition, or ""
};

struct CardSourceResult {
    bool ok = false;
    // Where a failure happened: 1 the path cannot be examined, 2 it does not lead to
    // exactly one disk (not a mount point, a mount of no block device, no sysfs entry).
    int failurePoint = 0;
    int error = 0; // errno describing the failure
    CardSource source;
};

class CardSourceResolver {
public:
    CardSourceResolver(std::string procRoot = "/proc", std::string sysRoot = "/sys",
                       std::string devRoot = "/dev");

    // One trailing '/' is dropped first, so "/media/u/CARD/" and "/media/u/CARD" resolve alike.
    CardSourceResult Resolve(const std::string& path) const;

    // The sysfs name of the block device major:minor ("sdb1"), or "".
    std::string BlockNameOf(unsigned major, unsigned minor) const;
    // The whole disk of a block device name: itself for a disk, the parent for a partition.
    std::string WholeDiskOf(const std::string& blockName) const;
    // The mount point of the disk's first partition (or of the disk itself when it has no
    // partitions and is mounted whole), or "".
    std::string FirstPartitionMountPoint(const std::string& diskName) const;
    // True when the disk reports itself removable or sits on an MMC or USB bus.
    bool IsRemovableDisk(const std::string& diskName) const;
    // True when the disk's read-only flag is set (/sys/block/X/ro).
    bool IsReadOnlyDisk(const std::string& diskName) const;

    std::vector<MountEntry> Mounts() const { return ReadMountInfo(procRoot_); }
    const std::string& DevRoot() const { return devRoot_; }

private:
    std::string procRoot_;
    std::string sysRoot_;
    std::string devRoot_;
};

} // namespace corvid
