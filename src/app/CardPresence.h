// Whether the open card is still there. Where udisks2 announces devices, the window
// learns of a removal from its events: the card's whole disk goes away (a card slot)
// or loses its medium (a card reader). Without such events it looks for itself once
// a second: a card image file still exists, a block device is still present, a mount
// point still leads to its disk.
#pragma once

#include <string>

#include "platform/CardSourceResolver.h"
#include "platform/UdisksMonitor.h"

namespace corvid {

bool CardStillPresent(const std::string& path, const CardSourceResolver& resolver = {});

// The card that the window works on, remembered by its whole disk while it is there,
// so that its removal can be recognised after its device has gone.
class CCardPresence {
public:
    // Remembers the card source at `path` ("" or a folder: nothing is watched).
    void Watch(const std::string& path, const CardSourceResolver& resolver = {});
    // Remembers a card already known by its whole-disk node.
    void WatchDevice(const std::string& path, const std::string& diskDevice)
    {
        path_ = path;
        diskDevice_ = diskDevice;
    }
    void Clear() { *this = CCardPresence(); }

    const std::string& Path() const { return path_; }
    // The whole-disk node ("/dev/sdb"); "" for an image file or nothing watched.
    const std::string& DiskDevice() const { return diskDevice_; }

    // Whether `event` is the removal of the watched card. Partitions coming and going
    // (a partition table read again by a format) are not a removal.
    bool IsRemoval(const DeviceEvent& event) const;

private:
    std::string path_;
    std::string diskDevice_;
};

} // namespace corvid
