// What the formatter asks of the system around the card: unmount its partitions,
// have the kernel read the new partition table, and tell when the partitions show.
// On a desktop this replaces taking the card out and putting it back.
#pragma once

#include <memory>
#include <string>

#include "card/WriteSafety.h"
#include "platform/DeviceDoor.h"

namespace corvid {

class IDiskControl {
public:
    virtual ~IDiskControl() = default;
    // Unmounts every mounted partition of the disk (and the disk itself). False
    // with a reason when one stays mounted.
    virtual bool UnmountPartitions(const std::string& diskName, std::string& error) = 0;
    // Flushes the disk and has the kernel read its partition table again.
    virtual bool RereadPartitionTable(const std::string& diskName, std::string& error) = 0;
    // Whether the kernel shows partitions 1 .. count of the disk.
    virtual bool PartitionsShown(const std::string& diskName, int count) = 0;
    // Whether a medium is in: the disk's node exists and it reports a size above 0
    // (a card reader keeps its node when the card is taken out, with size 0).
    virtual bool DiskPresent(const std::string& diskName) = 0;
};

// The real system: udisks2 unmounts where it runs (else umount2), fsync and BLKRRPART
// on the disk node (udisks2's rescan for a user who may not), sysfs for the partitions.
class LinuxDiskControl : public IDiskControl {
public:
    explicit LinuxDiskControl(SystemRoots roots = {}, std::shared_ptr<IDeviceDoor> door = CardDeviceDoor())
        : roots_(std::move(roots)), door_(std::move(door)) {}
    bool UnmountPartitions(const std::string& diskName, std::string& error) override;
    bool RereadPartitionTable(const std::string& diskName, std::string& error) override;
    bool PartitionsShown(const std::string& diskName, int count) override;
    bool DiskPresent(const std::string& diskName) override;

private:
    SystemRoots roots_;
    std::shared_ptr<IDeviceDoor> door_;
};

} // namespace corvid
