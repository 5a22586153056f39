/*
 * Validates an export destination: the folder exists, the total path length fits, and the folder
 * and file names hold no refused bytes. ExportTargetProblem runs these checks in a fixed order and
 * stops at the first failure.
 */
#include "jobs/ExportTarget.h"

#include <sys/stat.h>

#include "jobs/ExportErrors.h"

namespace corvid {

bool IsInvalidPathByte(unsigned char c) {
    // Bytes from 0x80 up pass, so UTF-8 names are accepted.
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case '"': case '<': case '>': case '|': case '*': case '?': return true;
    default: return false;
    }
}

bool IsInvalidNameByte(unsigned char c) { return IsInvalidPathByte(c) || c == '/' || c == '\\'; }

std::string ExportFolderCharsProblem(const std::string& folder) {
    for (const char c : folder)
        if (IsInvalidPathByte(static_cast<unsigned char>(c))) return kExportBadCharacter;
    return "";
}

std::string ExportNameProblem(const std::string& name) {
    if (name.empty()) return kExportBadCharacter;
    for (const char c : name)
        if (IsInvalidNameByte(static_cast<unsigned char>(c))) return kExportBadCharacter;
    return "";
}

std::string ExportTargetProblem(const std::string& folder, const std::string& name, size_t extra) {
    if (std::string problem = ExportFolderProblem(folder); !problem.empty()) return problem;
    // The 1 counts the '/'; e.g. folder 200 + 1 + name 50 + extra 4 = 255 > 254, too long.
    if (ExportPathTooLong(folder.size() + 1 + name.size() + extra)) return kExportNameTooLong;
    return ExportNameProblem(name);
}

bool ExportFileExists(const std::string& path) {
    struct stat st {};
    // A directory of that name counts as no file.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace corvid
