#include "cli/VersionInfoCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <cstdio>
#include <sys/stat.h>

#include "platform/CardSourceResolver.h"
#include "tools/VersionInfo.h"

namespace corvid::cli {

int RunVersionInfo(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        return UsageError("version-info");
    }
    std::string path = args[0];
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // A card's files live below its FAT partition's mount point; a folder that is
    // no card (a backup folder) is its own root; an image file has none.
    std::string root;
    const CardSourceResult r = CardSourceResolver().Resolve(path);
    struct stat st {};
    if (r.ok && r.source.kind == CardSourceKind::Disk) root = r.source.configRoot;
    else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) root = path;
    const std::string versions = ReadFirmwareVersions(root);
    if (HasFirmwareVersions(versions)) std::printf("%s", versions.c_str());
    else std::printf("%s", Tr("no firmware information on this card\n"));
    return 0;
}

} // namespace corvid::cli
