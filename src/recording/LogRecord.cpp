/*
 * Parses 256-byte history log slots and classifies them. OnParsed sets validity from tag and
 * trailer and converts the raw position, speed, heading and time. Parse adds the pass and sequence
 * of a history index record, which LogPass and LogSequence return in place of the log fields.
 */
#include "recording/LogRecord.h"

#include "record/ByteReader.h"
#include "record/Position.h"

namespace corvid {

bool CLogRecord::Parse(std::span<const uint8_t> buf, uint32_t fromSector) {
    sector = fromSector;
    // Clears the index values first so that a reused record keeps none from an earlier history
    // index record.
    indexPass = indexSequence = 0;
    // Hands the layout parse at most 256 bytes, or fewer when buf is short; an incomplete parse
    // leaves the record invalid.
    const bool ok = CRecord<CLogRecord>::Parse(buf.first(buf.size() < kLogRecordSize ? buf.size() : kLogRecordSize), 0);
    if (!Complete()) {
        valid = false;
        return false;
    }
    if (IsHistoryIndexRecord(*this)) {
        // Reads the index record's own pass and sequence at offsets 4 and 8, where log records
        // keep other fields.
        ByteReader r(buf, 4);
        indexPass = r.u32();
        indexSequence = r.u32();
    }
    return ok;
}

bool CLogRecord::ParseHalf(std::span<const uint8_t> sectorBuf, uint32_t fromSector, uint8_t whichHalf) {
    half = whichHalf ? 1 : 0;
    const size_t off = half * kLogRecordSize;
    // Half 1 needs 512 bytes; a shorter buffer resets the record, so its sector becomes
    // kNoLogSector.
    if (sectorBuf.size() < off + kLogRecordSize) {
        Reset();
        return false;
    }
    const bool ok = Parse(sectorBuf.subspan(off, kLogRecordSize), fromSector);
    half = whichHalf ? 1 : 0;
    return ok;
}

void CLogRecord::Reset() {
    *this = CLogRecord();
}

void CLogRecord::OnParsed() {
    // Only the two log tags count as valid here, so a history index record stays invalid even with
    // its own trailer.
    valid = (tag.Get() == kTagLogFirst || tag.Get() == kTagLogNext) && trailer.Get() == kLogTrailer;
    const Wgs84Position p = TokyoToWgs84(int32_t(latitude.Get()), int32_t(longitude.Get()), int32_t(height.Get()));
    latitudeDeg = p.latitude;
    longitudeDeg = p.longitude;
    heightM = p.height;
    speedKmh = SpeedKmh(speed.Get());
    headingDeg = HeadingDegrees(heading.Get());
    const TimeValue gps = gpsTime.ToTime();
    const TimeValue local = dateTime.ToTime();
    // With GPS status bit 1 set, GPS time wins; otherwise the local clock does, and each falls
    // back to the other when it is null.
    if (GpsValid())
        time = gps != kNullTime ? gps : local;
    else
        time = local != kNullTime ? local : gps;
}

// A record with no read sector (kNoLogSector) can never be a start record, even if its
// first-record field matches.
bool IsStartRecord(const CLogRecord& r) {
    return r.tag.Get() == kTagLogFirst && r.trailer.Get() == kLogTrailer &&
           r.firstRecordSector.Get() == r.sector && r.sector != kNoLogSector;
}

bool IsValidRecord(const CLogRecord& r) {
    return (r.tag.Get() == kTagLogNext && r.trailer.Get() == kLogTrailer) || IsStartRecord(r);
}

bool IsHistoryIndexRecord(const CLogRecord& r) {
    return r.tag.Get() == kTagHistoryIndex && r.trailer.Get() == kHistoryIndexTrailer;
}

uint32_t LogPass(const CLogRecord& r) {
    return IsHistoryIndexRecord(r) ? r.indexPass : r.passNumber.Get();
}

uint32_t LogSequence(const CLogRecord& r) {
    return IsHistoryIndexRecord(r) ? r.indexSequence : r.recordSequence.Get();
}

} // namespace corvid
