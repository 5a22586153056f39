// The backup dialog's logic without a window: the sizes of the chosen and of all
// recordings, and the checks the Start button runs, in order, before a backup job
// may begin. The dialog shows the message and caption of the first failing check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/ExportTarget.h"
#include "recording/KVLogList.h"
#include "recording/KVRecList.h"
#include "recording/RecordSource.h"

namespace corvid {

struct ListRows;

// The selection bytes of the three lists (1 = ticked), one per entry in list order.
// Lists shorter than the source's count leave the rest unticked.
struct BackupSelection {
    std::vector<uint8_t> continuous;
    std::vector<uint8_t> event;
    std::vector<uint8_t> history;

    bool Ticked(uint8_t listType, size_t index) const;
};

// Content flags of the sizes.
inline constexpr uint8_t kBackupTickedContinuous = 0x01;
inline constexpr uint8_t kBackupTickedEvent = 0x02;
inline constexpr uint8_t kBackupTickedHistory = 0x04;
inline constexpr uint8_t kBackupHasContinuous = 0x10;
inline constexpr uint8_t kBackupHasEvent = 0x20;
inline constexpr uint8_t kBackupHasHistory = 0x40;

struct BackupSizes {
    uint64_t selectedBytes = 0;
    uint64_t totalBytes = 0;
    uint32_t selectedCount = 0;
    uint32_t totalCount = 0;
    uint8_t contentFlags = 0;

    std::string SelectedText() const;
    std::string TotalText() const;
};

// Bytes of a continuous or event recording: the sectors S .. E of every segment.
uint64_t RecordingBytes(const CKVRecList& recording);
// Bytes of a history recording: 512 × (e − s + 1) for its first and last record's
// sectors s < e, otherwise 256 × (the records from first to last, rounded up to
// an even number).
uint64_t HistoryBytes(const CKVLogList& recording);
// "%0.1f MB" of bytes / 2^20 (single precision): 1,572,864 bytes read "1.5 MB".
std::string FormatBackupSize(uint64_t bytes);

// The dialog's line of every ticked row of a list: its time, then " [", its period
// (the event list's trigger) and "]".
std::vector<std::string> BackupListLines(const ListRows& rows);

// Walks the continuous, event and history lists (their counted entries).
BackupSizes ComputeBackupSizes(const CRecordSource& source, const BackupSelection& selection);

// The Start checks, in the order they run.
enum class BackupCheck : uint8_t {
    Ok = 0,
    NoFolder,         // "フォルダを選択してください。"
    SourceItself,     // "データのあるSDカード以外を選択してください。"
    FolderMissing,    // "指定したフォルダが存在していません。"
    NameTooLong,      // "ファイル名が長すぎます。"
    InvalidCharacter, // "ファイル名に利用できない文字が含まれています。"
    NotEnoughSpace,   // "保存先の空き容量が不足しています。"
    NothingChosen,    // "記録できるデータがありません。"
};

struct BackupCheckMessage {
    const char* text = "";
    const char* caption = "";  // "バックアップ" or "エラー"
};
BackupCheckMessage BackupCheckText(BackupCheck check);

// Free bytes available to the user on the file system holding path; false when it
// cannot be had.
using FreeSpaceFunction = std::function<bool(const std::string& path, uint64_t& freeBytes)>;
bool StatvfsFreeSpace(const std::string& path, uint64_t& freeBytes);

struct BackupStartInput {
    std::string folder;       // the destination
    std::string sourcePath;   // the open card source or backup folder
    // The mount point of the card's file-system partition when the source is a
    // card ("" when none is mounted): a destination on the card itself is refused.
    std::string cardRoot;
    bool all = false;
    BackupSizes sizes;        // computed when the dialog opened
    // Any of the three list boxes holds a line (the ticked recordings).
    bool hasItems = false;
};

// Runs the checks in order; the first that fails is returned.
BackupCheck CheckBackupStart(const BackupStartInput& input, const FreeSpaceFunction& freeSpace = StatvfsFreeSpace);

} // namespace corvid
