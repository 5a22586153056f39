// Sector reads of the ring-area scans: bounds-checked record reads through the
// card device, the cancel/removal poll that precedes them, and the area being
// scanned with its mark, generation and accepted kinds.
#pragma once

#include "platform/Outcome.h"

#include <array>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "card/CardDevice.h"
#include "recording/AnalysisWarning.h"
#include "recording/CardHeader.h"

namespace corvid {

// Area kinds of the scans.
inline constexpr uint8_t kAreaContinuous = 1;
inline constexpr uint8_t kAreaEvent = 2;

// Scans end with kDone, kFailed, kCancelled or kCardRemoved (platform/Outcome.h).

// Polled before sector reads; the walks report their progress 0 … 100.
using ScanControl = Checkpoints;

// The ring area a scan works on.
struct RingArea {
    uint8_t kind = kAreaContinuous;   // kAreaContinuous or kAreaEvent
    uint32_t first = 0, last = 0;     // [first, last]
    uint32_t mark = 0;
    uint8_t generation = 0;
    uint8_t paramCount = 0;           // N

    bool Contains(uint64_t sector) const { return first != 0 && sector >= first && sector <= last; }
    uint64_t Size() const { return first != 0 && last >= first ? uint64_t(last) - first + 1 : 0; }
    // Whether a record kind belongs to the area: 1, 4 continuous; 2, 3, 5 event.
    bool AcceptsKind(uint8_t k) const {
        return kind == kAreaContinuous ? (k == 1 || k == 4) : (k == 2 || k == 3 || k == 5);
    }
};
// The continuous (kind 1) or event (kind 2) area of a header.
RingArea AreaOf(const CCardHeader& header, uint8_t areaKind);
// "continuous" or "event": the area's name in warnings.
const char* AreaName(const RingArea& area);

class ScanReader {
public:
    static constexpr uint32_t kWindowSectors = 8;
    static constexpr uint32_t kSequentialSectors = 64;
    // At most this many windows are kept (up to 128 MiB, mostly far less), the
    // oldest dropped first.
    static constexpr size_t kMaxWindows = 4096;

    ScanReader(CCardDevice& device, const ScanControl& control) : device_(device), control_(control) {}

    // 0, or 2 / 4 when the poll asks to stop (sticky once seen).
    uint8_t Poll();
    // Reads the 516-byte record at sector (its sector and the next one's first 4
    // bytes) into out (1024 bytes; the second sector is zeros when it lies past the
    // medium). False when the sector cannot be read. On a card the number of
    // reads, not their size, is what takes the time: a record is read with its
    // neighbours (a window of kWindowSectors around it), which hold the other
    // records a segment walk needs at a segment boundary (the end records and last
    // frame below it, the start records and first frame above it), and the windows
    // are kept for later reads. A window read that fails (the medium's end) falls
    // back to reading the record alone.
    bool ReadRecord(uint32_t sector, std::array<uint8_t, 1024>& out);
    // Reads count sectors from sector into out (resized). False on a failed read.
    bool ReadBlock(uint32_t sector, uint32_t count, std::vector<uint8_t>& out);

    // Reads through other's windows from now on (the finishing reads records
    // that the walks read before).
    void ShareWindows(const ScanReader& other) { windows_ = other.windows_; }

    CCardDevice& Device() { return device_; }
    const ScanControl& Control() const { return control_; }
    void Progress(unsigned percent) const {
        if (control_.progress) control_.progress(percent > 100 ? 100 : percent);
    }
    // Sectors read so far.
    uint64_t SectorsRead() const { return sectorsRead_; }

    // Where the scans put what they could not read (nothing is kept without a sink).
    void SetWarnings(AnalysisWarnings* sink) { warnings_ = sink; }
    void Warn(const std::string& where, uint64_t sector, const std::string& problem, const std::string& skipped) {
        if (warnings_) AddWarning(*warnings_, AnalysisWarning{where, sector, problem, skipped});
    }

private:
    CCardDevice& device_;
    const ScanControl& control_;
    struct Windows {
        std::map<uint64_t, std::vector<uint8_t>> byFirst;   // first sector -> its sectors
        std::deque<uint64_t> order;                          // first sectors, oldest first
    };
    // The kept window holding sectors sector and sector + 1, or null.
    const std::vector<uint8_t>* FindWindow(uint64_t sector, uint64_t& first) const;
    const std::vector<uint8_t>* ReadWindow(uint64_t sector, uint64_t& first);

    uint8_t stop_ = 0;
    uint64_t sectorsRead_ = 0;
    std::shared_ptr<Windows> windows_ = std::make_shared<Windows>();
    uint64_t lastFirst_ = 0, lastEnd_ = 0;   // sectors [first, end) of the last window read
    AnalysisWarnings* warnings_ = nullptr;
};

} // namespace corvid
