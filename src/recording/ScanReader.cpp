#include "recording/ScanReader.h"

namespace corvid {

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

uint8_t ScanReader::Poll() {
    if (stop_ == 0 && control_.poll) {
        uint8_t r = control_.poll();
        if (r == kScanCancelled || r == kScanCardRemoved) stop_ = r;
    }
    return stop_;
}

bool ScanReader::ReadRecord(uint32_t sector, std::array<uint8_t, 1024>& out) {
    out.fill(0);
    const uint64_t pos = uint64_t(sector) * kSectorSize;
    if (device_.ReadSectors(out, pos, 2)) {
        sectorsRead_ += 2;
        return true;
    }
    // The medium's last sector: the record has no repeat behind it.
    out.fill(0);
    if (!device_.ReadSectors(out, pos, 1)) {
        out.fill(0);
        return false;
    }
    sectorsRead_ += 1;
    return true;
}

bool ScanReader::ReadBlock(uint32_t sector, uint32_t count, std::vector<uint8_t>& out) {
    out.assign(size_t(count) * kSectorSize, 0);
    if (count == 0) return false;
    if (!device_.ReadSectors(out, uint64_t(sector) * kSectorSize, count)) return false;
    sectorsRead_ += count;
    return true;
}

} // namespace corvid
