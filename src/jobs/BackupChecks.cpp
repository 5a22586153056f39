/*
 * Computes backup sizes from a record source and a tick selection, and runs the Start checks on a
 * destination folder. Continuous and event recordings are sized by their segments' sector ranges,
 * and history entries by their sector or record span. ComputeBackupSizes sums every counted entry
 * into the totals and adds the ticked ones to the selected totals and flags. CheckBackupStart
 * tests in a fixed order and returns at the first failure, and BackupCheckText maps that result to
 * the dialog's message and caption. Free space is read through a passed-in function, with statvfs
 * as the default.
 */
#include "jobs/BackupChecks.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "card/CardDevice.h"
#include "playback/ViewerSession.h"

namespace corvid {

namespace {

// A lone "/" is kept, so the root never becomes an empty string.
std::string DropTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `path` names `root` or a place below it, compared as resolved paths.
bool IsAtOrBelow(const std::string& path, const std::string& root) {
    // An empty root, when no card is mounted, never counts as containing anything.
    if (root.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec1, ec2;
    // weakly_canonical resolves symlinks, "." and ".." in the part that exists, so different
    // spellings of one place compare equal. An error on either path means the answer is false.
    const fs::path p = fs::weakly_canonical(fs::path(path), ec1);
    const fs::path r = fs::weakly_canonical(fs::path(root), ec2);
    if (ec1 || ec2) return false;
    auto pi = p.begin();
    // Each component of root must equal the component at the same position of path, and path may
    // go deeper. Example: root /media/card holds /media/card/x but not /media/cards, since "cards"
    // and "card" differ as components.
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

bool SameResolvedPath(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(fs::path(a), ec1);
    const fs::path pb = fs::weakly_canonical(fs::path(b), ec2);
    // If either path cannot be resolved, the answer is false.
    return !ec1 && !ec2 && pa == pb;
}

} // namespace

bool BackupSelection::Ticked(uint8_t listType, size_t index) const {
    // List type 1 is continuous, 2 is event and 4 is history. Any other type is never ticked, and
    // an index past the vector's end counts as unticked.
    const std::vector<uint8_t>* v = listType == 1 ? &continuous : listType == 2 ? &event : listType == 4 ? &history
                                                                                                       : nullptr;
    return v && index < v->size() && (*v)[index] != 0;
}

uint64_t RecordingBytes(const CKVRecList& recording) {
    uint64_t bytes = 0;
    for (const CKVAreaDat& s : recording.segments)
        if (s.EndSector() >= s.StartSector()) bytes += (uint64_t{s.EndSector()} - s.StartSector() + 1) * kSectorSize;
    return bytes;
}

uint64_t HistoryBytes(const CKVLogList& recording) {
    const uint32_t s = recording.first.sector, e = recording.last.sector;
    // Example: sectors 100 to 103 give 4 × kSectorSize.
    if (s < e) return uint64_t{kSectorSize} * (uint64_t{e} - s + 1);
    // Otherwise the records are counted: sequences 5 to 9 make 5 records, rounded up to 6, giving
    // 1536 bytes.
    uint64_t records = uint64_t(recording.last.recordSequence.Get() - recording.first.recordSequence.Get()) + 1;
    records += records & 1;
    return 256 * records;
}

std::string FormatBackupSize(uint64_t bytes) {
    char text[64];
    const float mb = static_cast<float>(bytes) / 1048576.0f;
    std::snprintf(text, sizeof text, "%0.1f MB", static_cast<double>(mb));
    return text;
}

std::string BackupSizes::SelectedText() const { return FormatBackupSize(selectedBytes); }
std::string BackupSizes::TotalText() const { return FormatBackupSize(totalBytes); }

std::vector<std::string> BackupListLines(const ListRows& rows) {
    std::vector<std::string> lines;
    // Stops at the shorter of the rows and the selection flags.
    for (size_t i = 0; i < rows.rows.size() && i < rows.selected.size(); ++i)
        if (rows.selected[i]) lines.push_back(rows.rows[i].time + " [" + rows.rows[i].periodOrTrigger + "]");
    return lines;
}

BackupSizes ComputeBackupSizes(const CRecordSource& source, const BackupSelection& selection) {
    BackupSizes z;
    // Every counted entry adds to the totals and its "has" flag. Only ticked entries also add to
    // the selected totals and set their "ticked" flag.
    auto add = [&](uint8_t listType, size_t i, uint64_t bytes, uint8_t hasFlag, uint8_t tickFlag) {
        z.totalBytes += bytes;
        ++z.totalCount;
        z.contentFlags |= hasFlag;
        if (selection.Ticked(listType, i)) {
            z.selectedBytes += bytes;
            ++z.selectedCount;
            z.contentFlags |= tickFlag;
        }
    };
    // Each loop is bounded by both the source's count and the list's real size.
    for (size_t i = 0; i < source.continuousCount && i < source.continuous.size(); ++i)
        add(1, i, RecordingBytes(source.continuous.at(i)), kBackupHasContinuous, kBackupTickedContinuous);
    for (size_t i = 0; i < source.eventCount && i < source.event.size(); ++i)
        add(2, i, RecordingBytes(source.event.at(i)), kBackupHasEvent, kBackupTickedEvent);
    for (size_t i = 0; i < source.historyCount && i < source.history.size(); ++i)
        add(4, i, HistoryBytes(source.history.at(i)), kBackupHasHistory, kBackupTickedHistory);
    return z;
}

BackupCheckMessage BackupCheckText(BackupCheck check) {
    switch (check) {
    case BackupCheck::Ok: return {"", ""};
    case BackupCheck::NoFolder: return {"フォルダを選択してください。", "バックアップ"};
    case BackupCheck::SourceItself: return {"データのあるSDカード以外を選択してください。", "バックアップ"};
    case BackupCheck::FolderMissing: return {"指定したフォルダが存在していません。", "エラー"};
    case BackupCheck::NameTooLong: return {"ファイル名が長すぎます。", "エラー"};
    case BackupCheck::InvalidCharacter: return {"ファイル名に利用できない文字が含まれています。", "エラー"};
    case BackupCheck::NotEnoughSpace: return {"保存先の空き容量が不足しています。", "バックアップ"};
    case BackupCheck::NothingChosen: return {"記録できるデータがありません。", "バックアップ"};
    }
    // Reached only for a value outside the enum.
    return {"", ""};
}

bool StatvfsFreeSpace(const std::string& path, uint64_t& freeBytes) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return false;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    freeBytes = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
    return true;
}

BackupCheck CheckBackupStart(const BackupStartInput& in, const FreeSpaceFunction& freeSpace) {
    if (in.folder.empty()) return BackupCheck::NoFolder;
    const std::string folder = DropTrailingSlashes(in.folder);
    // The folder is refused when it is the source itself, as text or after resolving, or when it
    // lies on the mounted card. This check is skipped when no source path is given.
    if (!in.sourcePath.empty() &&
        (folder == DropTrailingSlashes(in.sourcePath) || SameResolvedPath(folder, in.sourcePath) ||
         IsAtOrBelow(folder, in.cardRoot)))
        return BackupCheck::SourceItself;
    if (!IsDirectory(in.folder)) return BackupCheck::FolderMissing;
    if (ExportPathTooLong(in.folder.size() + 36)) return BackupCheck::NameTooLong;
    if (!ExportFolderCharsProblem(in.folder).empty()) return BackupCheck::InvalidCharacter;
    // With "all" set the total bytes are needed; otherwise only the ticked bytes.
    const uint64_t need = in.all ? in.sizes.totalBytes : in.sizes.selectedBytes;
    uint64_t available = 0;
    // A missing function or a failed query counts as too little space, as does any amount below
    // the need; an exactly equal amount passes.
    if (!freeSpace || !freeSpace(in.folder, available) || available < need) return BackupCheck::NotEnoughSpace;
    // With "all" set, the list boxes do not matter.
    if (!in.all && !in.hasItems) return BackupCheck::NothingChosen;
    return BackupCheck::Ok;
}

} // namespace corvid
