/*
 * Decides whether a card still holds live recordings by reading only the first sector of each
 * area. The continuous and event areas must begin with a valid start record, and the history area
 * with a log record whose pass is above the history mark. HasRecordedData builds its own
 * ScanReader with a default-constructed ScanControl, so it starts with a fresh window cache.
 * NewestPassNumbers takes the newest pass of each video list from its last entry, relying on the
 * lists being oldest first.
 */
#include "recording/RecordedData.h"

#include <array>

#include "record/ByteReader.h"
#include "recording/SegmentRead.h"

namespace corvid {

namespace {

constexpr uint32_t kLogFirst = 0xFFFFE201;
constexpr uint32_t kLogNext = 0xFFFFE202;
constexpr uint32_t kLogTrailer = 0xFFFFE203;
constexpr uint32_t kHistIndex = 0xFFFFE302;
constexpr uint32_t kHistIndexTrailer = 0xFFFFE303;

// An empty area (Size 0) counts as no data. Otherwise the record at area.first must parse and pass
// IsValidStartRecord: a start tag, a pass above the mark, the header's generation and the area's
// kind.
bool LiveIndexAt(ScanReader& io, const CCardHeader& header, uint8_t areaKind) {
    RingArea area = AreaOf(header, areaKind);
    if (area.Size() == 0) return false;
    CIndexRecord idx;
    return ReadIndexRecord(io, area.first, idx) && IsValidStartRecord(idx, area);
}

// A history start of 0, or an end below the start, means there is no history area.
bool LiveHistoryAt(ScanReader& io, const CCardHeader& header) {
    const uint32_t first = header.histStart.Get();
    if (first == 0 || header.histEnd.Get() < first) return false;
    std::array<uint8_t, 1024> buf;
    if (!io.ReadRecord(first, buf)) return false;
    // Only the first sector of the two-sector buffer is examined. Every offset used lies in 0 ..
    // 511.
    ByteReader r(std::span<const uint8_t>(buf.data(), kSectorSize));
    // A history index record in the first half gives the pass of the log record
    // in the second half.
    size_t off = 0;
    bool indexed = false;
    uint32_t pass = 0;
    // With the index record present, the log record follows at 256 and its pass comes from index
    // offset 4. Without it, the log record is at 0 and its own offset 198 gives the pass.
    if (r.u32At(0) == kHistIndex && r.u32At(252) == kHistIndexTrailer) {
        indexed = true;
        pass = r.u32At(4);
        off = 256;
    }
    const uint32_t tag = r.u32At(off);
    if ((tag != kLogFirst && tag != kLogNext) || r.u32At(off + 252) != kLogTrailer) return false;
    // The log record's generation byte must match the header's generation.
    if (r.u8At(off + 210) != header.generation.Get()) return false;
    if (!indexed) pass = r.u32At(off + 198);
    // Strictly above the mark: with histMark 5, a pass of 6 is live and a pass of 5 is not.
    return header.histMark.Get() < pass;
}

} // namespace

// Backup sources answer before any read. History is read only when neither video area shows a live
// record.
bool HasRecordedData(CCardDevice& device, const CCardHeader& header, bool isCard) {
    if (!isCard) return false;
    ScanControl none;
    ScanReader io(device, none);
    return LiveIndexAt(io, header, kAreaContinuous) || LiveIndexAt(io, header, kAreaEvent) ||
           LiveHistoryAt(io, header);
}

PassNumbers NewestPassNumbers(const CUnitArray<CKVRecList>& continuous, const CUnitArray<CKVRecList>& event,
                              uint32_t newestHistoryPass) {
    // An empty list, or a last entry without segments, gives 0.
    auto newest = [](const CUnitArray<CKVRecList>& list) -> uint32_t {
        if (list.empty() || list.back().segments.empty()) return 0;
        return list.back().segments.back().endRecord.passNumber.Get();
    };
    return {newest(continuous), newest(event), newestHistoryPass};
}

} // namespace corvid
