// udisks2 over the system bus (sd-bus): the block devices it knows, opening a device
// node for the user (org.freedesktop.UDisks2.Block.OpenDevice, granted by polkit),
// unmounting a file system and rescanning a disk. Every call uses a connection of
// its own, so the client may be used from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DeviceDoor.h"

typedef struct sd_bus_message sd_bus_message;

namespace corvid {

// One block object of udisks2 (a whole disk or a partition) with what the card
// list needs of its drive, partition and file system.
struct UdisksBlock {
    std::string objectPath;
    std::string device;           // "/dev/sdb1"
    uint64_t size = 0;            // bytes; 0 when no medium is in the drive
    bool hintSystem = false;      // udisks2 counts it as a system device
    bool readOnly = false;
    std::string drive;            // object path of the drive, "/" or "" for none
    bool driveRemovable = false;  // the drive or its medium is removable
    std::string driveModel;       // "Card Reader", ""
    bool isPartition = false;
    std::string table;            // a partition's whole-disk object path
    uint32_t partitionNumber = 0;
    std::string idType;           // "vfat", ""
    std::string idLabel;
    std::vector<std::string> mountPoints;
};

class CUdisksClient : public IDeviceDoor {
public:
    // Every block object that udisks2 shows; false (with the reason) when there is no
    // system bus or no udisks2 on it.
    bool ListBlocks(std::vector<UdisksBlock>& blocks, std::string& error);
    // The block object of a device node ("" when udisks2 does not show it).
    std::string ObjectPathOf(const std::string& devicePath, std::string& error);

    DoorOpenResult OpenDevice(const std::string& devicePath, bool writable, bool interactive = true) override;
    bool Unmount(const std::string& devicePath, std::string& error) override;
    bool Rescan(const std::string& devicePath, std::string& error) override;

private:
    // Calls a method that takes only the options a{sv} on the device's block object.
    bool CallOnDevice(const std::string& devicePath, const char* iface, const char* method, const char* what,
                      std::string& error);
};

// Reading udisks2's messages (shared with the monitor). Each returns a negative
// errno when the message does not have the expected shape.
// One object's interfaces and properties (a{sa{sv}}) into `block`.
int ReadUdisksInterfaces(sd_bus_message* m, UdisksBlock& block);
// The properties (a{sv}) of one interface into `block`; `sizeSeen` tells whether Size was among them.
int ReadUdisksProperties(sd_bus_message* m, const std::string& interface, UdisksBlock& block,
                         bool* sizeSeen = nullptr);
// The device node of a block object path that is no longer there to ask
// ("/org/freedesktop/UDisks2/block_devices/sdb1" -> "/dev/sdb1").
std::string DeviceOfBlockObject(const std::string& objectPath);

} // namespace corvid
