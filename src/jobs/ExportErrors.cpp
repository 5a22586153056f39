/*
 * Turns failed file system calls of an export into user messages and probes destination folders.
 * An errno plus the path gives the message, and the write-protect text is used only for folders
 * that FolderIsOnCard places on the card.
 */
#include "jobs/ExportErrors.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "platform/CardSourceResolver.h"

namespace corvid {

namespace {

constexpr const char* kCardWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
constexpr const char* kFolderMissing = "指定したフォルダが存在していません。";
constexpr const char* kDiskFull = "保存先の空き容量が不足しています。";
constexpr const char* kReadOnlyFolder = "保存先のフォルダは読み取り専用です。";
constexpr const char* kNoPermission = "保存先のフォルダに書き込む権限がありません。";
constexpr const char* kConvertFailed = "変換に失敗しました。";

} // namespace

// Same file system means equal st_dev; an empty source, a failed resolve, an empty config root or
// a failed stat of either path gives false.
bool FolderIsOnCard(const std::string& folder, const std::string& cardSource) {
    if (cardSource.empty()) return false;
    const CardSourceResult res = CardSourceResolver().Resolve(cardSource);
    if (!res.ok || res.source.configRoot.empty()) return false;
    struct stat a {}, b {};
    return ::stat(folder.c_str(), &a) == 0 && ::stat(res.source.configRoot.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

std::string ExportWriteErrorText(int err, const std::string& path, bool onCard) {
    switch (err) {
    // Within this function, only this text carries no path.
    case EROFS: return onCard ? kCardWriteProtected : std::string(kReadOnlyFolder) + "\n" + path;
    case EACCES:
    case EPERM: return std::string(kNoPermission) + "\n" + path;
    case ENOENT:
    case ENOTDIR: return std::string(kFolderMissing) + "\n" + path;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return std::string(kDiskFull) + "\n" + path;
    // Other errno values get the conversion-failed text, with strerror's wording in parentheses
    // unless err is 0.
    default:
        return std::string(kConvertFailed) + "\n" + path + (err != 0 ? std::string(" (") + std::strerror(err) + ")" : "");
    }
}

std::string ExportFolderProblem(const std::string& folder) {
    struct stat st {};
    if (folder.empty()) return kFolderMissing;
    // errno is read right after the failed stat; only a permission error names the folder, and
    // every other failure reads as a missing folder.
    if (::stat(folder.c_str(), &st) != 0)
        return errno == EACCES || errno == EPERM ? std::string(kNoPermission) + "\n" + folder : kFolderMissing;
    if (!S_ISDIR(st.st_mode)) return kFolderMissing;
    return "";
}

uint64_t FreeBytes(const std::string& folder) {
    struct statvfs st {};
    // Failure returns UINT64_MAX, so any needed size compares as fitting. Otherwise it is the
    // blocks free to unprivileged users times the fragment size, e.g. 1000 × 4096 = 4096000 bytes.
    if (::statvfs(folder.c_str(), &st) != 0) return UINT64_MAX;
    return uint64_t(st.f_bavail) * st.f_frsize;
}

} // namespace corvid
