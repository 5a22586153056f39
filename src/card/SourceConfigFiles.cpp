/*
 * Chooses where config files are read from: a folder when there is a mount root or a backup
 * folder, otherwise a FAT reader over a block device opened from the card, a memory medium or the
 * resolved disk.
 */
#include "card/SourceConfigFiles.h"

#include "card/CardMedium.h"
#include "card/MemoryMedia.h"

namespace corvid {

std::shared_ptr<const IConfigFiles> CardConfigFiles(const CCardDevice& device) {
    // Backup files (isDrive false) and closed devices give null.
    if (!device.isDrive || !device.IsOpen()) return nullptr;
    if (!device.ConfigRoot().empty()) return std::make_shared<FolderConfigFiles>(device.ConfigRoot());
    return std::make_shared<FatConfigFiles>(device.Device());
}

std::shared_ptr<const IConfigFiles> OpenSourceConfigFiles(const std::string& path, bool isCard,
                                                          const CardSourceResolver& resolver) {
    if (path.empty()) return nullptr;
    if (!isCard) return std::make_shared<FolderConfigFiles>(path);
    // "memory:" names are opened from the registry without the resolver and are always read as
    // FAT.
    if (IsMemoryMediumName(path)) {
        std::shared_ptr<BlockDevice> medium = OpenMemoryMedium(path);
        return medium ? std::make_shared<FatConfigFiles>(std::move(medium)) : nullptr;
    }
    const CardSourceResult res = resolver.Resolve(path);
    if (!res.ok) return nullptr;
    // A mounted first partition is read through its folder.
    if (!res.source.configRoot.empty()) return std::make_shared<FolderConfigFiles>(res.source.configRoot);
    FileOpenResult opened = OpenCardMedium(res.source.devicePath, FileAccess::ReadOnly);
    if (!opened.device) return nullptr;
    return std::make_shared<FatConfigFiles>(std::shared_ptr<BlockDevice>(std::move(opened.device)));
}

} // namespace corvid
