/*
 * Opens the header at its standard position and reads the record at the start of each area: the
 * continuous and event areas through a ScanReader, and the history area sector by sector. A start
 * pass is non-zero only for a valid start record, and for history only when the record's
 * generation matches the header's and its pass is beyond histMark. Any failed read gives 0 for
 * that area.
 */
#include "card/FormatterAnalysis.h"

#include <array>

#include "record/ByteReader.h"
#include "recording/HeaderLoader.h"
#include "recording/LogRecord.h"
#include "recording/ScanReader.h"
#include "recording/SegmentRead.h"

namespace corvid {

namespace {

// Empty areas and unreadable or invalid start records give 0.
uint32_t AreaStartPass(ScanReader& io, const CCardHeader& header, uint8_t areaKind) {
    const RingArea area = AreaOf(header, areaKind);
    if (area.Size() == 0) return 0;
    CIndexRecord rec;
    if (!ReadIndexRecord(io, area.first, rec) || !IsValidStartRecord(rec, area)) return 0;
    return rec.passNumber.Get();
}

// When the first half of the sector is a history index record, the second half is parsed instead.
uint32_t HistoryStartPass(CCardDevice& device, const CCardHeader& header) {
    const uint32_t first = header.histStart.Get();
    if (first == 0 || header.histEnd.Get() < first) return 0;
    std::array<uint8_t, kSectorSize> buf{};
    if (!device.Device() || uint64_t(first) >= device.Device()->SizeBytes() / kSectorSize) return 0;
    if (!device.ReadSector(buf, first)) return 0;
    CLogRecord rec;
    rec.ParseHalf(buf, first, 0);
    if (IsHistoryIndexRecord(rec)) rec.ParseHalf(buf, first, 1);
    if (!IsValidRecord(rec) || rec.generation.Get() != header.generation.Get()) return 0;
    const uint32_t pass = LogPass(rec);
    return header.histMark.Get() < pass ? pass : 0;
}

} // namespace

// Passes are cleared first, and the result is always 0, even when the header fails to load.
uint8_t AnalyseAreaStarts(CCardDevice& device, PassNumbers& passes) {
    passes = {};
    CardHeaderState st;
    if (LoadHeaderFixed(device, st) != 0) return 0;
    ScanControl none;
    ScanReader io(device, none);
    passes.continuous = AreaStartPass(io, st.header1, kAreaContinuous);
    passes.event = AreaStartPass(io, st.header1, kAreaEvent);
    passes.history = HistoryStartPass(device, st.header1);
    return 0;
}

} // namespace corvid
