// The SD cards to offer in the open dialog: the removable drives that udisks2 shows
// with a medium in them, each with its partitions, and the path to open for it (the
// mount point of its first partition when that is mounted, else the disk node).
#pragma once

#include <string>
#include <vector>

#include "platform/CardSourceResolver.h"
#include "platform/UdisksClient.h"

namespace corvid {

struct CardDrive {
    std::string device;    // the whole disk, "/dev/sdb"
    std::string diskName;  // "sdb"
    uint64_t size = 0;
    std::string model;     // the drive's model, "" when unknown
    std::vector<UdisksBlock> partitions; // by partition number
    std::string openPath;  // what the open flow is given
    std::string text;      // the list line: "/dev/sdb (7.9 GB) sdb1 RERUVOZA1 /media/u/RERUVOZA1, sdb2"
};

// The drives among `blocks` that are removable (as udisks2 sees the drive, or as
// the resolver sees the disk in sysfs) and hold a medium, sorted by device.
std::vector<CardDrive> RemovableCardDrives(const std::vector<UdisksBlock>& blocks,
                                           const CardSourceResolver& resolver = {});

// "7.9 GB" (decimal units, one decimal below 100).
std::string SizeText(uint64_t bytes);

} // namespace corvid
