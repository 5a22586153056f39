// Reading one segment from its end record, and the bisection search for the
// newest frame of a ring area that has not wrapped.
#pragma once

#include <cstdint>

#include "recording/FrameRecord.h"
#include "recording/IndexRecord.h"
#include "recording/KVAreaDat.h"
#include "recording/ScanReader.h"

namespace corvid {

// Reads the record at sector (bounds-checked); false when unreadable or short.
bool ReadIndexRecord(ScanReader& io, uint32_t sector, CIndexRecord& out);
bool ReadFrameRecord(ScanReader& io, uint32_t sector, CFrameRecord& out);

// Whether a frame count fits the segment's sectors S .. E: every frame is a chunk
// of at least three sectors (picture record, sound record, closing sector) between
// the N + 1 index records at each end. A larger count is damage; believing it would
// size frame tables after it (gigabytes for a count near 2^32).
bool FrameCountFits(uint64_t frameCount, uint64_t startSector, uint64_t endSector, uint32_t paramCount);

// Whether rec is a valid end record (tag 0xFFFFD104/0xFFFFD106, kind of the area).
bool IsValidEndRecord(const CIndexRecord& rec, const RingArea& area);
// Whether rec is a valid start record (tag 0xFFFFD103/0xFFFFD105, pass above the
// mark, the header's generation, kind of the area).
bool IsValidStartRecord(const CIndexRecord& rec, const RingArea& area);

// Reads the segment whose end record (or one of its trailing event records) is at
// sector x. 0 a valid segment in out; 1 no valid segment ends at x; 2 / 4
// cancelled / card removed. The end record's first-time and last-time fields
// receive the times of the segment's first and last frames.
uint8_t ReadSegment(ScanReader& io, const RingArea& area, uint32_t x, CKVAreaDat& out);

// Bisection over [first, last) for the newest frame of the pass after the mark.
// 0 with sector = the closing sector of that frame (its sound record's link);
// 1 when no frame of that pass was found; 2 / 4 cancelled / card removed.
uint8_t FindNewest(ScanReader& io, const RingArea& area, uint32_t first, uint32_t last, uint32_t& sector);
// As FindNewest for a frame whose pass number lies in [minPass, maxPass].
uint8_t FindNewestOfPasses(ScanReader& io, const RingArea& area, uint32_t first, uint32_t last, uint32_t minPass,
                           uint32_t maxPass, uint32_t& sector);

// The most sectors one segment of the recorder spans (index records, frames and
// their picture and sound data). A walk that steps over sectors that hold no end
// record never goes further than this: beyond it lies no segment of the recording
// being looked for, only damage or an empty stretch of the ring.
inline constexpr uint64_t kMaxSegmentSectors = 65536;

// Looks downward from sector `from` to `floor` (both inclusive, inside the area)
// for an end record (tag 0xFFFFD104/0xFFFFD106, kind of the area) whose pass
// number lies in [minPass, maxPass], examining at most `limit` sectors. The
// sectors are read in blocks. 0 with sector = the end record found; 1 none found
// (`reachedFloor` says whether the look went all the way down to floor); 2 / 4
// cancelled / card removed.
uint8_t FindEndBelow(ScanReader& io, const RingArea& area, uint32_t from, uint32_t floor, uint64_t limit,
                     uint32_t minPass, uint32_t maxPass, uint32_t& sector, bool& reachedFloor);

} // namespace corvid
