// Lays out the files of one backup run: which recording ranges go into which file,
// the header fields and the range map of every file. The sector data itself is
// copied by WriteBackupFile (BackupFileWriter.h) or by the backup job.
//
// Use: PlanBackupFiles for every chosen recording (continuous, event, then
// history, each in list order); BeginBackupFile; AddSegmentRanges /
// AddHistoryRanges for the same recordings in the same order; FinishBackupFile.
// Then WriteBackupHeader and WriteBackupMap serialise each file's front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "record/TimeValue.h"
#include "recording/BackupRange.h"
#include "recording/KVRecList.h"

namespace corvid {

// A file stops taking segments once its data has reached this size.
inline constexpr uint64_t kBackupFileSplitBytes = 0x0C000000; // 192 MiB

// One segment to back up: card sectors S .. E.
struct BackupSegmentSpan {
    BackupSegmentSpan() = default;
    BackupSegmentSpan(uint32_t start, uint32_t end, TimeValue time)
        : startSector(start), endSector(end), startTime(time) {}

    uint32_t startSector = 0;  // S, the start index record
    uint32_t endSector = 0;    // E, the end index record
    TimeValue startTime = kNullTime;
    // When the recording comes from a backup folder: the file that holds the segment
    // and its displacement and key index ("" for a card).
    std::string sourcePath;
    int64_t sourceDisplacement = 0;
    uint8_t sourceKeyIndex = 0;
};

// One history recording to back up: from the sector of its first log record to the
// sector of its last one; when the first lies after the last the recording wraps
// round the history area [histStart, histEnd] and takes two ranges.
struct BackupHistorySpan {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
    uint32_t histStart = 0;
    uint32_t histEnd = 0;
    TimeValue startTime = kNullTime;
};

// The segments of a list entry: S and E from each segment's end record, the start
// time from its first-time field (the recording's start time when that is unset).
std::vector<BackupSegmentSpan> SegmentSpans(const CKVRecList& recording);

enum class BackupRangeKind : uint8_t { Mbr, Header, Params, Segment, History };

// What the writer knows of a range beyond its map fields.
struct BackupRangeLabel {
    BackupRangeKind kind = BackupRangeKind::Segment;
    std::string sourcePath;       // source backup file of a segment ("" for a card)
    int64_t sourceDisplacement = 0;
    uint8_t sourceKeyIndex = 0;
};

struct CBackupPlannedFile {
    TimeValue startTime = kNullTime;  // start of the file's first recording
    uint32_t plannedRanges = 0;       // recording ranges
    uint64_t plannedBytes = 0;        // data bytes counted by the plan
    uint8_t keyIndex = 0;
    uint64_t rangeCount = 0;          // n = 2·N + 3 + plannedRanges
    uint64_t writePosition = 0;       // next free file position
    uint64_t fileLength = 0;          // set by FinishBackupFile
    uint32_t receivedRanges = 0;      // recording ranges added so far
    std::vector<CBackupRange> ranges; // the map, in file order
    std::vector<BackupRangeLabel> labels;
};

class CBackupWriter {
public:
    // Planning: shares the recording ranges among files.
    void PlanBackupFiles(const CKVRecList& recording);
    void PlanBackupFiles(std::span<const BackupSegmentSpan> segments);
    void PlanBackupFiles(const BackupHistorySpan& history);

    // Fills the header fields and the first N + 2 map entries of every planned file.
    // headerPosition is the card byte position of header copy 1 (S × 512);
    // keyIndices gives one scramble table index per planned file. False when the
    // count of key indices differs from the file count or Begin ran already.
    bool BeginBackupFile(uint8_t paramCount, uint64_t headerPosition, TimeValue backupTime,
                         std::span<const uint8_t> keyIndices);
    // Append a recording's ranges to the current file, moving on to the next file
    // once the current one holds its planned count. False before Begin, after
    // Finish, or when the ranges exceed the plan.
    bool AddSegmentRanges(const CKVRecList& recording);
    bool AddSegmentRanges(std::span<const BackupSegmentSpan> segments);
    bool AddHistoryRanges(const BackupHistorySpan& history);
    // Appends the mirror parameter ranges and header copy 2 (card byte position
    // lastHeaderPosition = L × 512) to every file and sets each file's length. False
    // when a file did not receive exactly its planned ranges.
    bool FinishBackupFile(uint64_t lastHeaderPosition);

    // Serialises file k's 48-byte header at buffer[0]; 48, or 0 when the buffer is
    // too short or k is not a file.
    size_t WriteBackupHeader(std::span<uint8_t> buffer, size_t file) const;
    // Serialises file k's map at position; the position after it, or 0 on failure.
    size_t WriteBackupMap(std::span<uint8_t> buffer, size_t position, size_t file) const;

    size_t FileCount() const { return files_.size(); }
    const CBackupPlannedFile& File(size_t k) const { return files_.at(k); }
    TimeValue BackupTime() const { return backupTime_; }
    uint8_t ParamCount() const { return paramCount_; }
    bool Finished() const { return finished_; }
    void Reset();

private:
    CBackupPlannedFile& PlanTarget();
    bool AddRange(uint64_t cardStart, uint64_t bytes, BackupRangeLabel label);
    static void Append(CBackupPlannedFile& f, uint64_t cardStart, uint64_t bytes,
                       BackupRangeLabel label);

    std::vector<CBackupPlannedFile> files_;
    bool planClosed_ = true;  // the next planned range opens a new file
    bool begun_ = false;
    bool finished_ = false;
    size_t current_ = 0;
    uint8_t paramCount_ = 0;
    TimeValue backupTime_ = kNullTime;
};

// Path of the file with index k of a backup set, given the path of its file 0:
// file 0 itself, else the path without its last four characters + "_k.bak".
std::string BackupFilePath(const std::string& firstFilePath, uint8_t fileIndex);
// The names used when no backup file names are known: folder + "/VOV.bak" (index 0)
// and folder + "/VOV_k.bak".
std::string DefaultBackupFilePath(const std::string& folder, uint8_t fileIndex);

} // namespace corvid
