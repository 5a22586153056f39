// Which config files belong to an open card or a picked source: the mounted file
// system's folder when the card's first partition is mounted (the files can then also
// be written), else the FAT partition read straight from the medium (card image
// files, cards whose file system is not mounted), and a backup folder's own folder.
#pragma once

#include <memory>
#include <string>

#include "card/CardDevice.h"
#include "card/ConfigFiles.h"
#include "platform/CardSourceResolver.h"

namespace corvid {

// The config files of an open card (null for a backup file, or when nothing is open).
// Reading the FAT partition shares the device's handle.
std::shared_ptr<const IConfigFiles> CardConfigFiles(const CCardDevice& device);

// The config files of a source as the user picked it: a card source (a mount point, a
// disk, an image file or a "memory:" medium) when isCard, else a backup folder. Null
// when the path is empty or the card cannot be opened.
std::shared_ptr<const IConfigFiles> OpenSourceConfigFiles(const std::string& path, bool isCard,
                                                          const CardSourceResolver& resolver = {});

} // namespace corvid
