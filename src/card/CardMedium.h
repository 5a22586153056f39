// Opening a card's disk node: directly when this user may (root, the disk group),
// else through the device door (udisks2), which asks the desktop user to
// authenticate. Image files and backups are always opened directly.
#pragma once

#include <string>

#include "card/FileBlockDevice.h"

namespace corvid {

// Opens `path` with `access`. A disk node that the system refuses to this user is
// asked of the device door; a refusal then keeps EACCES (see CardAccessFailureText).
FileOpenResult OpenCardMedium(const std::string& path, FileAccess access);

} // namespace corvid
