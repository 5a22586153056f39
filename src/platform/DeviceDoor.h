// The door to a card's block device for a user who may not open it directly. On a
// desktop the disk nodes belong to root and the disk group; udisks2 opens them for
// the logged-in user after the desktop's own authentication prompt. The door only
// opens: which cards may be read or written is decided by our own checks before.
#pragma once

#include <memory>
#include <string>

namespace corvid {

struct DoorOpenResult {
    int fd = -1;          // the open descriptor (owned by the caller), or -1
    int error = 0;        // errno-like reason of a failure
    bool absent = false;  // no door here (no system bus, no udisks2)
    std::string message;  // the door's own account of a failure
};

class IDeviceDoor {
public:
    virtual ~IDeviceDoor() = default;
    // Opens the block device node read-only or read-write. `interactive`: the system
    // may ask the user to authenticate (the call then waits for the answer).
    virtual DoorOpenResult OpenDevice(const std::string& devicePath, bool writable, bool interactive = true) = 0;
    // Unmounts the file system on the block device node.
    virtual bool Unmount(const std::string& devicePath, std::string& error) = 0;
    // Has the system read the device again (the partition table after a format).
    virtual bool Rescan(const std::string& devicePath, std::string& error) = 0;
};

// The door used for cards: udisks2 over the system bus unless a test set another.
std::shared_ptr<IDeviceDoor> CardDeviceDoor();
// Replaces the door (nullptr: none, the device nodes are opened directly only).
void SetCardDeviceDoor(std::shared_ptr<IDeviceDoor> door);
// Back to the default door.
void ResetCardDeviceDoor();

// What to tell a user whom the system refused a card's device node.
inline constexpr const char* kCardAccessAdvice = "run as a member of the disk group or with udisks2";

// The text for a failed open of a card with errno `error`: the system's reason, and
// for a refused permission the advice above.
std::string CardAccessFailureText(int error);

} // namespace corvid
