// The frame walk: from a picture record to the record that follows it in its
// recording, passing over the index records between two segments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "card/BackupSetReader.h"
#include "card/CardDevice.h"
#include "recording/FrameRecord.h"

namespace corvid {

inline constexpr uint32_t kNoFrameSector = 0xFFFFFFFF;

// Reads the 516-byte record at a sector: the sector into bytes 0-511 and the next
// sector into 512-1023 (zeros when that one cannot be read). False when the sector
// itself cannot be read.
using RecordReadFn = std::function<bool(uint32_t sector, std::array<uint8_t, 1024>& out)>;

RecordReadFn RecordReaderFor(CCardDevice& device);
RecordReadFn RecordReaderFor(CBackupSetReader& reader);

struct FrameWalkOptions {
    // The recording's extra-record count N (byte 130 of its first segment's end record).
    uint8_t extraCount = 0;
    // Look for the next frame: records with a non-zero picture number (further
    // pictures of the same frame) are passed over.
    bool nextFrame = true;
    // The area the recording lies in; a step that leaves it ends the walk (0: no bound).
    uint32_t areaFirst = 0, areaLast = 0;
};

// The sector of the picture record that follows the picture record `current`
// (read from sector s), or kNoFrameSector when the recording ends there or is
// damaged. The record found is parsed into next when given. The record must be a
// valid picture record of the same recording identity.
uint32_t NextFrameRecord(const RecordReadFn& read, uint32_t s, const CFrameRecord& current,
                         const FrameWalkOptions& options, CFrameRecord* next = nullptr);
// As above, reading the picture record at s first.
uint32_t NextFrameRecord(const RecordReadFn& read, uint32_t s, const FrameWalkOptions& options,
                         CFrameRecord* next = nullptr);

// Reads and parses the picture record at s; false when it cannot be read or is not
// a valid picture record.
bool ReadPictureRecord(const RecordReadFn& read, uint32_t s, CFrameRecord& out);

} // namespace corvid
