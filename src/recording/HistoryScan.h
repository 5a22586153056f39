// The history area scan: finds the newest log record of a ring that has not
// wrapped (bisection) or the oldest live record of one that has (descent over
// the back links), then walks back from the newest record one recording at a
// time, two sector reads per recording, and builds the history list.
#pragma once

#include <cstdint>

#include "card/CardDevice.h"
#include "record/UnitArray.h"
#include "recording/CardHeader.h"
#include "recording/KVLogList.h"
#include "recording/LogRecord.h"
#include "recording/ScanReader.h"

namespace corvid {

// The history ring [first, last] with the mark and generation that decide which
// records are alive.
struct HistoryRing {
    uint32_t first = 0, last = 0;
    uint32_t mark = 0;
    uint8_t generation = 0;
    uint16_t picturesPerSecond = 1;

    bool Contains(uint64_t sector) const { return first != 0 && sector >= first && sector <= last; }
    uint64_t Sectors() const { return first != 0 && last >= first ? uint64_t(last) - first + 1 : 0; }
    // Pass number above the mark and the header's generation.
    bool IsAlive(const CLogRecord& r) const { return LogPass(r) > mark && r.generation.Get() == generation; }
};

// History pictures per second: historyInterval + 1 when the interval unit is 0
// (per second), else 1.
uint16_t HistoryPicturesPerSecond(const CCardHeader& header);
HistoryRing HistoryRingOf(const CCardHeader& header);

// Reads one sector of the ring through the scan reader, polling first.
// 0 read, 1 unreadable, 2 / 4 cancelled / card removed.
uint8_t ReadLogSector(ScanReader& reader, uint32_t sector, std::array<uint8_t, 512>& out);

// Bisection over [first, last] for the newest record of the pass right after the
// mark (a log record or the history index record) of the header's generation.
// 0 found (out), 1 none, 2 / 4 cancelled / card removed.
uint8_t FindNewestLog(ScanReader& reader, const HistoryRing& ring, CLogRecord& out);

// In a ring that has wrapped: the oldest log record still alive, reached from the
// record at the area start (or, behind a history index record, from the newest
// record at the area's end) over the back links. 0 found, 1 none, 2 / 4.
uint8_t FindOldestLog(ScanReader& reader, const HistoryRing& ring, CLogRecord& out);

// Builds the history recordings of the ring into list (inserted at its front,
// oldest first). 0 done (also when the area holds nothing), 2 cancelled, 4 card
// removed; entries found before a stop stay in the list.
uint8_t ScanHistory(CCardDevice& device, const HistoryRing& ring, const ScanControl& control,
                    CUnitArray<CKVLogList>& list, AnalysisWarnings* warnings = nullptr);

// Start time (the first record's time) and period in seconds. 0, or 2 / 4 when
// the poll asks to stop.
uint8_t FinishHistoryEntry(CKVLogList& entry, const ScanControl& control);

} // namespace corvid
