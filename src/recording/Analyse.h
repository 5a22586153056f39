// The analysis of a picked source: a card (header, the three ring scans, every
// entry finished) or a backup folder (file by file, range by range), filling a
// CRecordSource. The analysis only reads.
#pragma once

#include "platform/Outcome.h"

#include <cstdint>
#include <functional>
#include <string>

#include "card/CardDevice.h"
#include "recording/BackupMap.h"
#include "recording/KVAreaDat.h"
#include "recording/RecordSource.h"

namespace corvid {

// The analysis ends with kDone, kFailed (not a card, damaged, or no backup files),
// kCancelled, kCardRemoved (platform/Outcome.h), or:
inline constexpr uint8_t kAnalyseUnsupportedModel = 8;  // a backup of a model other than 20 / 30

// Progress positions the analysis reports.
inline constexpr int kProgressHeader = 10;
inline constexpr int kProgressContinuous = 30;
inline constexpr int kProgressEvent = 50;
inline constexpr int kProgressHistory = 70;
inline constexpr int kProgressBackupHeader = 1;
inline constexpr int kProgressBackupDone = 95;

// A job's CheckCancel and Progress.
using AnalyseControl = Checkpoints;

// What the user picked, as the open flow sees it: a directory that is not a
// card's mount point is a backup folder (isCard 0), anything else a card source
// (image file, block device, mount point). Lists the names ending in ".bak"
// (case-insensitive, as the folder match finds them) in the folder's enumeration
// order; backupFileCount counts those that end exactly in ".bak". Resets the source.
void PickSource(CRecordSource& source, const std::string& path);

// The analysis. Card: LoadHeader, the continuous, event and history scans and
// the finishing of every entry. Backup folder: every backup file's header, map and
// ranges. A card's own root folder may hold ".bak" files too: those are not read,
// the card's recordings alone are listed. 0, 1, 2, 4, 8 (above).
uint8_t Analyse(CRecordSource& source, const AnalyseControl& control = {});

// The reduced analysis before a format that keeps the settings (a card only): the
// header at its fixed place and at most one entry per list, from the record at
// each area's start. Always 0; no polling.
uint8_t AnalyseForFormat(CRecordSource& source, const AnalyseControl& control = {});

// One segment stored as range `range` of a backup file (opened as `file`, its key
// and displacement applied by this function): start record at the range's first
// sector, end record (0xFFFFD104 / 0xFFFFD106) at its last, frame times from the
// first and last frame records. 0 when the range holds one complete segment, 1
// otherwise.
uint8_t ReadBackupSegment(BlockDevice& file, uint8_t keyByte, const CBackupRange& range,
                          uint8_t paramCount, CKVAreaDat& out);

} // namespace corvid
