#include "cli/VersionInfoCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <cstdio>
#include <sys/stat.h>

#include "card/MemoryMedia.h"
#include "card/SourceConfigFiles.h"
#include "tools/VersionInfo.h"

namespace corvid::cli {

int RunVersionInfo(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        return UsageError("version-info");
    }
    std::string path = args[0];
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // A card (its mounted file system, else the FAT partition of the disk or image
    // file) or, for a folder that is no card, a backup folder's own config folder.
    const CardSourceResult r = CardSourceResolver().Resolve(path);
    struct stat st {};
    std::shared_ptr<const IConfigFiles> files;
    if (r.ok || IsMemoryMediumName(path)) files = OpenSourceConfigFiles(path, true);
    else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) files = OpenSourceConfigFiles(path, false);
    const std::string versions = ReadFirmwareVersions(files.get());
    if (HasFirmwareVersions(versions)) std::printf("%s", versions.c_str());
    else std::printf("%s", Tr("no firmware information on this card\n"));
    return 0;
}

} // namespace corvid::cli
