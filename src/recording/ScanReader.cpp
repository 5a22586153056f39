/*
 * Reads sectors for the ring-area scans through a cache of windows. ReadRecord first looks for a
 * kept window that holds both sectors of the record, then reads a new window, and only then falls
 * back to a direct two-sector or one-sector read. Windows live in a map keyed by first sector
 * together with an insertion-order deque, capped at kMaxWindows with the oldest evicted;
 * ShareWindows points another reader at the same cache. Poll latches a stop code. sectorsRead_
 * counts every sector read, whole windows included.
 */
#include "recording/ScanReader.h"

#include <algorithm>

namespace corvid {

// Any kind other than kAreaEvent gets the continuous fields. Generation and paramCount come from
// the header for both kinds.
RingArea AreaOf(const CCardHeader& header, uint8_t areaKind) {
    RingArea a;
    a.kind = areaKind;
    a.generation = header.generation.Get();
    a.paramCount = header.paramCount.Get();
    if (areaKind == kAreaEvent) {
        a.first = header.eventStart.Get();
        a.last = header.eventEnd.Get();
        a.mark = header.eventMark.Get();
    } else {
        a.first = header.contStart.Get();
        a.last = header.contEnd.Get();
        a.mark = header.contMark.Get();
    }
    return a;
}

const char* AreaName(const RingArea& area) { return area.kind == kAreaEvent ? "event" : "continuous"; }

// Once stop_ is nonzero the callback is not called again. Other poll results leave stop_ at 0.
uint8_t ScanReader::Poll() {
    if (stop_ == 0 && control_.poll) {
        uint8_t r = control_.poll();
        if (r == kCancelled || r == kCardRemoved) stop_ = r;
    }
    return stop_;
}

// upper_bound finds the first window starting after sector, so the one before it is the only
// candidate. It must hold sector and sector + 1: a window at 100 with 8 sectors covers 100 .. 107,
// so 106 fits (108 ≤ 108) but 107 does not.
const std::vector<uint8_t>* ScanReader::FindWindow(uint64_t sector, uint64_t& first) const {
    auto it = windows_->byFirst.upper_bound(sector);
    if (it == windows_->byFirst.begin()) return nullptr;
    --it;
    if (sector + 2 > it->first + it->second.size() / kSectorSize) return nullptr;
    first = it->first;
    return &it->second;
}

const std::vector<uint8_t>* ScanReader::ReadWindow(uint64_t sector, uint64_t& first) {
    // Without a device, total is 0, every window read fails and ReadRecord falls back to direct
    // reads.
    const uint64_t total = device_.Device() ? device_.Device()->SizeBytes() / kSectorSize : 0;
    if (sector + 2 > total) return nullptr;
    // Centred on the record: at a segment boundary S it holds the previous
    // segment's end records and last frame (S - N - 2 .. S - 1) and this one's
    // start records and first frame (S .. S + N + 1, and the repeat after it).
    // A miss right after the last window goes on sequentially: a longer window
    // in the direction of the reads.
    uint64_t size = kWindowSectors;
    // By default the window starts four sectors below the record, clamped at 0: sector 100 gives
    // 96 .. 103.
    first = sector > kWindowSectors / 2 ? sector - kWindowSectors / 2 : 0;
    // Forward run: after window 96 .. 103 (lastEnd_ 104), sector 103 gives 105 > 104 and 103 ≤
    // 112, so a 64-sector window 103 .. 166 is read.
    if (lastEnd_ > 0 && sector + 2 > lastEnd_ && sector <= lastEnd_ + kWindowSectors) {
        size = kSequentialSectors;
        first = sector;
    } else if (lastEnd_ > 0 && sector < lastFirst_ && sector + kWindowSectors >= lastFirst_) {
        size = kSequentialSectors;
        first = sector + 2 > size ? sector + 2 - size : 0;
    }
    // The window is shifted back to end at the medium's end. On a medium smaller than size, first
    // is 0 and count is the whole medium.
    if (first + size > total) first = total > size ? total - size : 0;
    const uint64_t count = std::min<uint64_t>(size, total - first);
    std::vector<uint8_t> bytes(size_t(count) * kSectorSize);
    if (!device_.ReadSectors(bytes, first * kSectorSize, uint32_t(count))) return nullptr;
    sectorsRead_ += count;
    lastFirst_ = first;
    lastEnd_ = first + count;
    Windows& w = *windows_;
    // Eviction happens before insertion. A window at an already-kept first sector replaces the old
    // bytes and keeps its place in order.
    if (w.order.size() >= kMaxWindows) {
        w.byFirst.erase(w.order.front());
        w.order.pop_front();
    }
    auto [it, added] = w.byFirst.insert_or_assign(first, std::move(bytes));
    if (added) w.order.push_back(first);
    return &it->second;
}

bool ScanReader::ReadRecord(uint32_t sector, std::array<uint8_t, 1024>& out) {
    uint64_t first = 0;
    const std::vector<uint8_t>* window = FindWindow(sector, first);
    if (!window) window = ReadWindow(sector, first);
    if (window) {
        // The window holds both sectors of the record, so out.size() bytes can be copied from the
        // record's offset.
        std::copy_n(window->begin() + ptrdiff_t((sector - first) * kSectorSize), out.size(), out.begin());
        return true;
    }
    // Direct fallback: out is cleared first so that nothing from a failed read is left behind.
    out.fill(0);
    const uint64_t pos = uint64_t(sector) * kSectorSize;
    if (device_.ReadSectors(out, pos, 2)) {
        sectorsRead_ += 2;
        return true;
    }
    // The medium's last sector: the record has no repeat behind it.
    out.fill(0);
    // One sector alone; the second half of out stays zeros. If this read fails too, out is all
    // zeros and false is returned.
    if (!device_.ReadSectors(out, pos, 1)) {
        out.fill(0);
        return false;
    }
    sectorsRead_ += 1;
    return true;
}

// Block reads bypass the window cache and leave lastFirst_ and lastEnd_ untouched. A count of 0
// returns false with out empty.
bool ScanReader::ReadBlock(uint32_t sector, uint32_t count, std::vector<uint8_t>& out) {
    out.assign(size_t(count) * kSectorSize, 0);
    if (count == 0) return false;
    if (!device_.ReadSectors(out, uint64_t(sector) * kSectorSize, count)) return false;
    sectorsRead_ += count;
    return true;
}

} // namespace corvid
