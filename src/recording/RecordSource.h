// The recording source: what one analysis of a card or a backup folder found —
// the loaded header state and the three lists of recordings (continuous, event,
// history), each oldest first — and the row texts each entry offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/UnitArray.h"
#include "recording/AnalysisWarning.h"
#include "recording/BackupMap.h"
#include "recording/CardHeaderState.h"
#include "recording/KVLogList.h"
#include "recording/KVRecList.h"

namespace corvid {

// One backup file whose header verified, with its map (kept for the readers that
// play a backup recording later).
struct BackupSetInfo {
    std::string path;    // the file holding the ranges of file index 0
    BackupFileMap map;
};

class CRecordSource {
public:
    // The picked card source (image file, block device or mount point) or backup folder.
    std::string sourcePath;
    // 1 for a card, 0 for a backup folder.
    uint8_t isCard = 1;
    // Names ending in ".bak" that the pick found in the source folder, in the
    // folder's own enumeration order (backupFileCount of them).
    std::vector<std::string> backupFiles;
    uint16_t backupFileCount = 0;

    // Counts of valid entries of the three lists.
    uint16_t continuousCount = 0;
    uint16_t eventCount = 0;
    uint16_t historyCount = 0;

    // MBR, partition count, both header copies and both copies of the parameter
    // records, N (paramCount) and S/L.
    CardHeaderState header;
    // For a card the first and last sector of the recorder partition (S, L); for a
    // backup the low 32 bits of the file positions of header copy 1 and copy 2.
    uint32_t firstHeaderPosition = 0;
    uint32_t lastHeaderPosition = 0;

    CUnitArray<CKVRecList> continuous;
    CUnitArray<CKVRecList> event;
    CUnitArray<CKVLogList> history;

    // The backup files that were read (backup folders only), in reading order.
    std::vector<BackupSetInfo> backupSets;

    // What the last analysis could not read or refused as damage, and what it left
    // out because of it. Empty for an undamaged source.
    AnalysisWarnings warnings;

    // Sectors the last analysis read from the card (statistics; 0 for a backup).
    uint64_t sectorsRead = 0;
    // Read calls the last analysis made on the card (statistics; 0 for a backup).
    uint64_t readCalls = 0;
    // Sectors of the card medium (statistics; 0 for a backup).
    uint64_t mediumSectors = 0;

    uint8_t ParamCount() const { return header.paramCount; }
    // Empties the lists and counts and forgets the header; keeps the picked path.
    void Reset();

    // Number of entries of list type 1 (continuous), 2 (event) or 4 (history); 0
    // for any other type.
    size_t Count(uint8_t listType) const;

    // Row texts of entry `index` (zero-based) of list type 1, 2 or 4. An index
    // outside the list throws std::out_of_range.
    std::string TimeText(uint8_t listType, size_t index) const;     // "%Y/%m/%d %H:%M:%S"
    std::string PeriodText(uint8_t listType, size_t index) const;   // " " for any other type
    std::string TriggerText(size_t eventIndex) const;
    std::string DeviceIdText(uint8_t listType, size_t index) const;
    std::string CardIdText(uint8_t listType, size_t index) const;
    // Start time and period of an entry (sorting).
    TimeValue StartTime(uint8_t listType, size_t index) const;
    int64_t Period(uint8_t listType, size_t index) const;
};

} // namespace corvid
