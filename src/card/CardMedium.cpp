#include "card/CardMedium.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DeviceDoor.h"

namespace corvid {

namespace {

bool IsBlockNode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

} // namespace

FileOpenResult OpenCardMedium(const std::string& path, FileAccess access) {
    FileOpenResult direct = FileBlockDevice::Open(path, access);
    if (direct.device || (direct.error != EACCES && direct.error != EPERM) || !IsBlockNode(path)) return direct;
    const std::shared_ptr<IDeviceDoor> door = CardDeviceDoor();
    if (!door) return direct;
    // Reading needs no more than read access; only the card tools ask for writing.
    const bool writable = access == FileAccess::ReadWrite;
    DoorOpenResult opened = door->OpenDevice(path, writable);
    if (opened.fd < 0) {
        // No door here, or it stayed shut: the user is refused as before.
        direct.error = opened.absent || opened.error == EACCES ? direct.error : opened.error;
        return direct;
    }
    return FileBlockDevice::Adopt(opened.fd, path, access, writable);
}

bool CardNeedsDoor(const std::string& path, const CardSourceResolver& resolver) {
    const CardSourceResult resolved = resolver.Resolve(path);
    if (!resolved.ok || resolved.source.kind != CardSourceKind::Disk) return false;
    if (::access(resolved.source.devicePath.c_str(), R_OK) == 0 || (errno != EACCES && errno != EPERM)) return false;
    return CardDeviceDoor() != nullptr;
}

} // namespace corvid
