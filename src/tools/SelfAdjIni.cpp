/*
 * Manages the empty selfadj.ini marker file in the card's config folder. Creating makes the folder
 * when needed and truncates any existing file. Removing treats an absent file as success, and
 * errno values are turned into results by ConfigFileError.
 */
#include "tools/SelfAdjIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvid {

bool SelfAdjIniExists(const IConfigFiles* files) { return files && files->Exists(kSelfAdjIniName); }

ConfigFileResult CreateSelfAdjIni(const std::string& root) {
    const ConfigFileResult folder = EnsureConfigFolder(root);
    if (folder != ConfigFileResult::Ok) return folder;
    // O_TRUNC empties an existing file, so the marker is always left empty.
    const int fd = ::open(ConfigFilePath(root, kSelfAdjIniName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ConfigFileError(errno);
    if (::close(fd) != 0) return ConfigFileError(errno);
    return ConfigFileResult::Ok;
}

ConfigFileResult RemoveSelfAdjIni(const std::string& root) {
    // Without a mount point there is no file to remove, and Failed is returned.
    if (root.empty()) return ConfigFileResult::Failed;
    const std::string path = ConfigFilePath(root, kSelfAdjIniName);
    struct stat st {};
    // When lstat fails, the file counts as absent and Ok is returned without an unlink.
    if (::lstat(path.c_str(), &st) != 0) return ConfigFileResult::Ok;
    if (::unlink(path.c_str()) == 0) return ConfigFileResult::Ok;
    return ConfigFileError(errno);
}

} // namespace corvid
