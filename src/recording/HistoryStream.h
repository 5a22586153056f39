// The reader of history recordings: the ticked history entries become one run of
// frames, one per log record, each with its log record's sector, the picture
// record it names and the values the frame shows. Reads go through a
// CBackupSetReader: on a card it reads the drive, for a backup folder it maps
// card sectors to the backup files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "card/BackupSetReader.h"
#include "record/TimeValue.h"
#include "recording/FrameRecord.h"
#include "recording/HistoryScan.h"
#include "recording/KVLogList.h"
#include "recording/LogRecord.h"
#include "recording/RecordSource.h"
#include "recording/ScanReader.h"

namespace corvid {

inline constexpr uint32_t kNoPicture = 0xFFFFFFFF;

struct HistoryFrameRow {
    uint32_t logSector = kNoLogSector;   // sector of the frame's log record
    uint8_t logHalf = 0;                 // which of the sector's two records it is
    uint32_t pictureSector = kNoPicture;
    uint32_t pictureSize = 0;            // bytes
    uint32_t pictureSequence = 0;        // frame sequence the log record's slot names
    int16_t accX = 0, accY = 0, accZ = 0;
    uint16_t speed = 0;                  // whole km/h
    TimeValue time = kNullTime;
};

class CHistoryStream {
public:
    // Reads a card (image file, block device or mount point) directly.
    bool OpenCard(const std::string& path);
    // Reads the backup files that an analysis of a backup folder used (its
    // backupSets): one reader maps every stored range of every file, so a history
    // recording of the folder plays as one of the card does. False when no file
    // holds a range.
    bool OpenBackup(const std::vector<BackupSetInfo>& sets);
    // Takes a reader that is already set up: a card reader (isDrive) or a backup
    // folder's reader with its range map filled.
    void SetReader(const CBackupSetReader& reader);
    CBackupSetReader& Reader() { return reader_; }

    // Builds one frame per log record of the entries, in order. Result 0 done,
    // 1 nothing to open (no entries or no reader), 2 cancelled, 4 card removed.
    // `ring` places the log records (the walk from one record to the next wraps at
    // the area's end and passes over a history index record at its start).
    uint8_t Open(std::span<const CKVLogList> entries, const HistoryRing& ring, const ScanControl& control);

    // Makes frame f current: reads and parses its log record (previous := current)
    // and completes the row's picture size when it is still unknown. False for a
    // frame without a log record or a failed read.
    bool LocateFrame(uint32_t f);

    // Where picture decoding plugs in: the picture record of frame f (false when
    // the frame has none or the record no longer matches), and the picture data of
    // a picture record (sector + 1, picture size bytes) in a buffer of at least
    // 0x80000 bytes rounded up to whole sectors plus 16 zero bytes.
    bool PictureRecordOf(uint32_t f, CFrameRecord& out);
    bool ReadPictureData(const CFrameRecord& record, std::vector<uint8_t>& out);

    // Frees the tables and resets the reader.
    void Close();

    uint32_t FrameCount() const { return uint32_t(rows_.size()); }
    uint16_t FramesPerSecond() const { return framesPerSecond_; }
    // Picture size of the decoded pictures; set by the decoder (0 until then).
    uint32_t pictureWidth = 0, pictureHeight = 0;
    const std::vector<HistoryFrameRow>& Rows() const { return rows_; }
    const std::vector<uint32_t>& TriggerFrames() const { return triggerFrames_; }
    const std::vector<uint16_t>& TriggerWords() const { return triggerWords_; }
    const CLogRecord& Current() const { return current_; }
    const CLogRecord& Previous() const { return previous_; }

private:
    bool ReadSector(uint32_t sector, std::array<uint8_t, 512>& out);
    bool FillPicture(HistoryFrameRow& row, uint32_t sector, uint32_t sequence);

    CBackupSetReader reader_;
    bool haveReader_ = false;
    CLogRecord current_, previous_;
    uint16_t framesPerSecond_ = 1;
    std::vector<HistoryFrameRow> rows_;
    std::vector<uint32_t> triggerFrames_;
    std::vector<uint16_t> triggerWords_;
};

} // namespace corvid
