// Filling the frame table from the frame records of one segment: the walk from
// record to record (passing over the index records between segments), one table
// entry per frame, frames whose picture record is missing marked as such.
#pragma once

#include <atomic>
#include <cstdint>

#include "playback/FrameTable.h"
#include "recording/FrameRecord.h"
#include "recording/FrameWalk.h"

namespace corvid {

// The table entry a picture record at `sector` gives frame entries of segment `segment`.
FrameEntry EntryFromRecord(const CFrameRecord& record, uint32_t sector, uint16_t segment);

// Indexes the frames [from, to) of segment `segment` (clipped to the segment), starting
// from the nearest earlier frame of the segment whose record is known, or from the
// segment's first record. A gap in the frame sequences, or a walk that ends inside the
// range, marks the frames passed over as frames without picture. `stop`, when given,
// is checked between records: true ends the walk. Returns false when stopped.
bool IndexFrames(CFrameTable& table, uint16_t segment, uint32_t from, uint32_t to, uint8_t extraCount,
                 const RecordReadFn& read, const std::atomic<bool>* stop = nullptr);

} // namespace corvid
