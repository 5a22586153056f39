/*
 * Fills in a list entry after a scan, reading its records through a ScanReader. The start and end
 * frame times come from the frame records just inside the first and last segment bounds. The frame
 * interval is the longest one among the index records near those bounds. The pass also sets
 * running first-frame numbers, the total frame count and the period. Event entries first walk the
 * index records at each segment's end to collect event bits, trigger bits and larger frame counts,
 * then run the continuous finish. A failed read makes the result kFailed, but every value that
 * could be read is still filled in.
 */
#include "recording/EntryFinish.h"

#include "recording/SegmentRead.h"

namespace corvid {

namespace {

// Seconds per interval unit: 1 is a second, 2 a minute, 3 an hour. Any other unit gives 0, which
// callers treat as unknown.
uint32_t UnitSeconds(uint8_t unit) { return unit == 3 ? 3600 : unit == 2 ? 60 : unit == 1 ? 1 : 0; }

// Looks at the interval of the index record at sector; keeps the longest.
bool TakeInterval(ScanReader& io, uint64_t sector, CKVRecList& entry, uint64_t& best) {
    CIndexRecord idx;
    // Sectors beyond 32 bits cannot be passed to ReadIndexRecord, so they count as a failed read.
    if (sector > 0xFFFFFFFFu || !ReadIndexRecord(io, uint32_t(sector), idx)) return false;
    const uint8_t unit = idx.intervalUnit.Get();
    const uint32_t secs = UnitSeconds(unit);
    // A record with an unknown unit is skipped, but this is not a failure.
    if (secs == 0) return true;
    const uint64_t interval = uint64_t(idx.intervalValue.Get()) * secs;
    // Intervals are compared as value times unit seconds, so 2 with unit 2 (120) beats 30 with
    // unit 1 (30). While intervalUnit is still 0, the first known interval is taken even if it is
    // 0.
    if (interval > best || entry.intervalUnit == 0) {
        best = interval;
        entry.intervalValue = idx.intervalValue.Get();
        entry.intervalUnit = unit;
    }
    return true;
}

} // namespace

int64_t PeriodSeconds(uint32_t totalFrames, uint16_t value, uint8_t unit) {
    const uint32_t secs = UnitSeconds(unit);
    if (value == 0 || secs == 0) return 0;
    // Frames are divided by frames-per-unit and multiplied by unit seconds, in 64 bits with
    // truncating division. For example, 900 frames at 30 per second (unit 1) give 900*1/30 = 30 s.
    return int64_t(uint64_t(totalFrames) * secs / value);
}

uint8_t FinishContinuousEntry(ScanReader& io, CKVRecList& entry, uint8_t paramCount) {
    if (entry.segments.empty()) return kFailed;
    // The first frame record is read n+1 sectors after the first segment's start and the last one
    // n+1 sectors before the last segment's end. The sectors from each bound up to n away are read
    // as index records.
    const uint64_t n = paramCount;
    bool ok = true;
    const CKVAreaDat& first = entry.segments.front();
    const CKVAreaDat& last = entry.segments.back();

    CFrameRecord frame;
    // Both times are cleared first, so a failed read leaves kNullTime instead of a stale value.
    entry.startTime = kNullTime;
    entry.endTime = kNullTime;
    if (ReadFrameRecord(io, uint32_t(uint64_t(first.StartSector()) + n + 1), frame))
        entry.startTime = frame.info.FrameTimeValue();
    else
        ok = false;
    // The bound check keeps EndSector - n - 1 from wrapping below sector 0.
    if (last.EndSector() >= n + 1 && ReadFrameRecord(io, uint32_t(last.EndSector() - n - 1), frame))
        entry.endTime = frame.info.FrameTimeValue();
    else
        ok = false;

    // This reset lets TakeInterval's intervalUnit == 0 test see that no interval has been chosen
    // yet.
    entry.intervalValue = 0;
    entry.intervalUnit = 0;
    uint64_t best = 0;
    // Offsets 0..n are tried from both ends of the whole entry, and any unreadable record marks
    // the entry failed.
    for (uint64_t i = 0; i <= n; ++i) {
        ok &= TakeInterval(io, uint64_t(first.StartSector()) + i, entry, best);
        if (last.EndSector() >= i) ok &= TakeInterval(io, uint64_t(last.EndSector()) - i, entry, best);
    }

    uint32_t total = 0;
    for (CKVAreaDat& seg : entry.segments) {
        // firstFrame is the running total before this segment. For example, segments of 100 and 50
        // frames get 0 and 100, with a total of 150.
        seg.firstFrame = total;
        total += seg.frameCount;
    }
    entry.totalFrames = total;
    entry.period = PeriodSeconds(total, entry.intervalValue, entry.intervalUnit);
    // A period that the recording's own frame times contradict (by more than one
    // frame interval and a minute) comes from a damaged interval or count field:
    // it is not shown; the span of the frame times stands in for it.
    if (entry.startTime != kNullTime && entry.endTime >= entry.startTime && entry.intervalValue != 0) {
        const int64_t span = entry.endTime - entry.startTime;
        // slack is one frame interval in whole seconds plus 60. Unit 1 with value 30 gives 1/30 =
        // 0, plus 60 = 60 s. Unit 3 with value 6 gives 3600/6 + 60 = 660 s.
        const int64_t slack = int64_t(UnitSeconds(entry.intervalUnit)) / entry.intervalValue + 60;
        if (entry.period > span + slack) {
            // The warning's label depends on the first segment's end-record kind: 1 or 4 reads as
            // continuous, anything else as event.
            const bool continuous = first.endRecord.kind.Get() == 1 || first.endRecord.kind.Get() == 4;
            io.Warn(continuous ? "continuous" : "event", first.StartSector(),
                    "the frame interval of a recording gives a period of " + std::to_string(entry.period) +
                        " s, its frame times " + std::to_string(span) + " s",
                    "");
            entry.period = span;
        }
    }
    return ok ? kDone : kFailed;
}

uint8_t FinishEventEntry(ScanReader& io, CKVRecList& entry, uint8_t paramCount) {
    if (entry.segments.empty()) return kFailed;
    const uint32_t n = paramCount;
    bool ok = true;
    // mask gathers each end-tag record's event flag at bit pos, counted back from the segment end.
    // positions marks which positions held an end tag. Only positions 0..7 fit in the byte.
    uint8_t mask = 0, positions = 0, lastKind = 0;
    uint16_t bits = 0;
    unsigned triggers = 0;
    for (CKVAreaDat& seg : entry.segments) {
        for (uint32_t pos = 0; pos <= n; ++pos) {
            // This stops before EndSector - pos would pass below sector 0.
            if (seg.EndSector() < pos) break;
            CIndexRecord idx;
            if (!ReadIndexRecord(io, seg.EndSector() - pos, idx)) {
                ok = false;
                // A failed read is remembered, but the remaining positions are still tried.
                continue;
            }
            if (!idx.IsEndTag()) continue;
            // A larger count from an event record is taken only when the segment can
            // hold it (found by fuzzing: a damaged count sized the frame table).
            if (idx.frameCount.Get() > seg.frameCount &&
                FrameCountFits(idx.frameCount.Get(), seg.StartSector(), seg.EndSector(), n))
                seg.frameCount = idx.frameCount.Get();
            const uint8_t bit = pos < 8 ? uint8_t(1u << pos) : 0;
            positions |= bit;
            if (pos < 8) mask |= uint8_t(idx.eventFlag.Get() << pos);
            const uint8_t kind = idx.info.eventKind.Get();
            // Only records whose event kind shares a bit with 0x65 count as triggers. The last
            // such kind and the count feed the trigger text.
            if (kind & 0x65) {
                bits |= idx.info.TriggerBits();
                lastKind = kind;
                ++triggers;
            }
        }
    }
    // The continuous finish runs after the loop, so its totals and first-frame numbers use the
    // frame counts enlarged above.
    if (FinishContinuousEntry(io, entry, paramCount) != kDone) ok = false;
    // The mask falls back to the positions seen, then to 1, so it is never 0.
    entry.eventMask = mask != 0 ? mask : positions != 0 ? positions : 1;
    entry.triggerBits = bits;
    entry.triggerText = EventTriggerText(bits, lastKind, triggers);
    return ok ? kDone : kFailed;
}

uint8_t FinishContinuousEntry(CCardDevice& device, CKVRecList& entry, uint8_t paramCount) {
    ScanControl none;
    ScanReader io(device, none);
    return FinishContinuousEntry(io, entry, paramCount);
}

uint8_t FinishEventEntry(CCardDevice& device, CKVRecList& entry, uint8_t paramCount) {
    ScanControl none;
    ScanReader io(device, none);
    return FinishEventEntry(io, entry, paramCount);
}

// The text comes from the first set bit in a fixed order: low-byte bits 0-4, then bits 8 and 9,
// then low-byte bits 5-7, then bit 2 of the last event kind, otherwise a generic text. For
// example, bits 0x0104 pick the bit-2 text, because bit 2 is checked before bit 8.
std::string EventTriggerText(uint16_t b, uint8_t lastEventKind, unsigned triggerCount) {
    const uint8_t b0 = uint8_t(b & 0xFF);
    std::string text;
    if (b0 & 0x01) text = "衝撃";
    else if (b0 & 0x02) text = "急発進/急ブレーキ";
    else if (b0 & 0x04) text = "急ハンドル";
    else if (b0 & 0x08) text = "急旋回";
    else if (b0 & 0x10) text = "ワンタッチ";
    else if (b & 0x100) text = "外部トリガ1";
    else if (b & 0x200) text = "外部トリガ2";
    else if (b0 & 0x20) text = "急発進";
    else if (b0 & 0x40) text = "急ブレーキ";
    else if (b0 & 0x80) text = "その他";
    else if (lastEventKind & 0x04) text = "ワンタッチ";
    else text = "イベント";
    // More than one triggering record appends a suffix showing that further triggers followed.
    if (triggerCount > 1) text += ", など";
    return text;
}

} // namespace corvid
