// Opening a card's disk node: directly when this user may (root, the disk group),
// else through the device door (udisks2), which asks the desktop user to
// authenticate. Image files and backups are always opened directly.
#pragma once

#include <string>

#include "card/FileBlockDevice.h"
#include "platform/CardSourceResolver.h"

namespace corvid {

// Opens `path` with `access`. A disk node that the system refuses to this user is
// asked of the device door; a refusal then keeps EACCES (see CardAccessFailureText).
FileOpenResult OpenCardMedium(const std::string& path, FileAccess access);

// Whether the card source at `path` leads to a disk node that this user may not read,
// so that opening it goes through the device door (and may bring up the system's
// authentication prompt).
bool CardNeedsDoor(const std::string& path, const CardSourceResolver& resolver = {});

// What the window says before the system asks for a password to open a card.
inline constexpr const char* kCardDoorNote =
    "このSDカードは、システム(udisks2)を通して開きます。記録データをSDカードから直接読むため、"
    "システムがパスワードを求めることがあります（一度入力すると、しばらくは求められません）。";

} // namespace corvid
