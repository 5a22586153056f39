/*
 * Turns the udisks2 block list into the SD card entries of the open dialog. Whole disks that hold
 * a medium and are removable are kept. Each one collects the partitions whose table is the disk's
 * object path, and chooses an open path and a list line from them. The result is sorted by device
 * name. SizeText gives the human-readable size in the line.
 */
#include "platform/CardDriveList.h"

#include <algorithm>
#include <cstdio>

namespace corvid {

std::string SizeText(uint64_t bytes) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Stops at TB. For example, 7 900 000 000 bytes divided three times becomes 7.9, giving "7.9
    // GB".
    while (value >= 1000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    // Bytes, and values of 100 or more, show no decimal, so 150 000 000 000 gives "150 GB".
    std::snprintf(text, sizeof text, unit == 0 || value >= 100.0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

std::vector<CardDrive> RemovableCardDrives(const std::vector<UdisksBlock>& blocks, const CardSourceResolver& resolver) {
    std::vector<CardDrive> drives;
    for (const UdisksBlock& disk : blocks) {
        // Size 0 means no medium. The "/dev/" prefix check also makes the substr(5) below valid.
        if (disk.isPartition || disk.size == 0 || disk.device.rfind("/dev/", 0) != 0) continue;
        CardDrive drive;
        drive.device = disk.device;
        drive.diskName = disk.device.substr(5);
        // The resolver's sysfs check is asked only when udisks2 does not mark the drive removable.
        if (!disk.driveRemovable && !resolver.IsRemovableDisk(drive.diskName)) continue;
        drive.size = disk.size;
        drive.model = disk.driveModel;
        for (const UdisksBlock& part : blocks)
            if (part.isPartition && part.table == disk.objectPath) drive.partitions.push_back(part);
        std::sort(drive.partitions.begin(), drive.partitions.end(),
                  [](const UdisksBlock& a, const UdisksBlock& b) { return a.partitionNumber < b.partitionNumber; });
        drive.openPath = drive.device;
        // Only a mounted partition numbered 1, first after the sort, replaces the disk node. A
        // card whose lowest partition has another number opens by device.
        if (!drive.partitions.empty() && drive.partitions.front().partitionNumber == 1 &&
            !drive.partitions.front().mountPoints.empty())
            drive.openPath = drive.partitions.front().mountPoints.front();
        drive.text = drive.device + " (" + SizeText(drive.size) + ")";
        if (!drive.model.empty()) drive.text += " " + drive.model;
        for (size_t i = 0; i < drive.partitions.size(); ++i) {
            const UdisksBlock& p = drive.partitions[i];
            // Each partition is shown by its node's base name, e.g. "sdb1".
            drive.text += (i == 0 ? " " : ", ") + p.device.substr(p.device.find_last_of('/') + 1);
            if (!p.idLabel.empty()) drive.text += " " + p.idLabel;
            if (!p.mountPoints.empty()) drive.text += " " + p.mountPoints.front();
        }
        drives.push_back(std::move(drive));
    }
    // This is a plain string comparison, so "/dev/mmcblk0" sorts before "/dev/sdb".
    std::sort(drives.begin(), drives.end(), [](const CardDrive& a, const CardDrive& b) { return a.device < b.device; });
    return drives;
}

} // namespace corvid
