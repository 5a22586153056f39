#include "recording/HistoryScan.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>
#include <utility>

#include "platform/TextEncoding.h"

namespace corvid {

namespace {

constexpr uint32_t kNewestWindow = 200;   // sectors examined per bisection step

bool Stopped(uint8_t r) { return r == kCancelled || r == kCardRemoved; }

// The log record or history index record that FindNewestLog accepts.
bool QualifiesAsNewest(const CLogRecord& r, const HistoryRing& ring) {
    return (IsValidRecord(r) || IsHistoryIndexRecord(r)) && LogPass(r) == ring.mark + 1 &&
           r.generation.Get() == ring.generation;
}

CKVLogList MakeEntry(const CLogRecord& first, const CLogRecord& last, const HistoryRing& ring) {
    CKVLogList e;
    e.first = first;
    e.last = last;
    e.picturesPerSecond = ring.picturesPerSecond ? ring.picturesPerSecond : 1;
    e.deviceIdText = Cp932ToUtf8(first.deviceId.GetText());
    e.cardIdText = Cp932ToUtf8(first.cardId.GetText());
    e.isCard = 1;
    return e;
}

// Whether the records first .. last fit the ring: two log records per sector.
bool FitsRing(const CLogRecord& first, const CLogRecord& last, const HistoryRing& ring) {
    const uint64_t count = uint64_t(last.recordSequence.Get()) - first.recordSequence.Get() + 1;
    return last.recordSequence.Get() >= first.recordSequence.Get() && count <= ring.Sectors() * 2;
}

void WarnImplausible(ScanReader& reader, const CLogRecord& first, const CLogRecord& last) {
    reader.Warn("history", last.sector,
                "record sequences " + std::to_string(first.recordSequence.Get()) + " to " +
                    std::to_string(last.recordSequence.Get()) + " do not fit the history area",
                "that recording");
}

} // namespace

uint16_t HistoryPicturesPerSecond(const CCardHeader& header) {
    if (header.historyIntervalUnit.Get() != 0) return 1;
    const uint32_t v = uint32_t(header.historyInterval.Get()) + 1;
    return uint16_t(v > 0xFFFF ? 0xFFFF : v);
}

HistoryRing HistoryRingOf(const CCardHeader& header) {
    HistoryRing r;
    r.first = header.histStart.Get();
    r.last = header.histEnd.Get();
    r.mark = header.histMark.Get();
    r.generation = header.generation.Get();
    r.picturesPerSecond = HistoryPicturesPerSecond(header);
    return r;
}

uint8_t ReadLogSector(ScanReader& reader, uint32_t sector, std::array<uint8_t, 512>& out) {
    if (uint8_t stop = reader.Poll()) return stop;
    // Through the reader's window: the walks read neighbouring sectors.
    std::array<uint8_t, 1024> buf;
    if (!reader.ReadRecord(sector, buf)) {
        out.fill(0);
        return kFailed;
    }
    std::copy_n(buf.begin(), out.size(), out.begin());
    return kDone;
}

uint8_t FindNewestLog(ScanReader& reader, const HistoryRing& ring, CLogRecord& out) {
    if (ring.Sectors() == 0) return kFailed;
    // The last sector takes part: the ring fills it before it wraps.
    uint64_t lo = ring.first, hi = uint64_t(ring.last) + 1;
    bool found = false;
    std::array<uint8_t, 512> sec{};
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        bool hit = false;
        for (uint64_t x = mid; x < hi && x < mid + kNewestWindow; ++x) {
            const uint8_t r = ReadLogSector(reader, uint32_t(x), sec);
            if (Stopped(r)) return r;
            if (r != kDone) continue;
            CLogRecord a, b;
            a.ParseHalf(sec, uint32_t(x), 0);
            b.ParseHalf(sec, uint32_t(x), 1);
            const bool qa = QualifiesAsNewest(a, ring), qb = QualifiesAsNewest(b, ring);
            if (!qa && !qb) continue;
            // The sector's newer record: its second half when that qualifies too.
            out = (qb && (!qa || LogSequence(b) >= LogSequence(a))) ? b : a;
            found = true;
            lo = x + 1;
            hit = true;
            break;
        }
        if (!hit) hi = mid;
    }
    return found ? kDone : kFailed;
}

uint8_t FindOldestLog(ScanReader& reader, const HistoryRing& ring, CLogRecord& out) {
    if (ring.Sectors() == 0) return kFailed;
    std::array<uint8_t, 512> sec{};
    uint8_t r = ReadLogSector(reader, ring.first, sec);
    if (Stopped(r)) return r;
    if (r != kDone) return kFailed;
    CLogRecord cur;
    cur.ParseHalf(sec, ring.first, 0);
    if (IsHistoryIndexRecord(cur)) {
        // The newest records of the older pass lie at the area's end.
        bool found = false;
        for (uint64_t x = ring.last; x >= ring.first; --x) {
            r = ReadLogSector(reader, uint32_t(x), sec);
            if (Stopped(r)) return r;
            if (r != kDone) continue;
            CLogRecord c;
            c.ParseHalf(sec, uint32_t(x), 1);
            if (!IsValidRecord(c)) c.ParseHalf(sec, uint32_t(x), 0);
            if (IsValidRecord(c)) {
                cur = c;
                found = true;
                break;
            }
        }
        if (!found) return kFailed;
    }
    if (!IsValidRecord(cur) || !ring.IsAlive(cur)) return kFailed;

    std::set<uint32_t> visited{cur.sector};
    const uint64_t maxSteps = ring.Sectors();
    for (uint64_t step = 0; step < maxSteps; ++step) {
        bool taken = false;
        for (int level = 4; level >= 0 && !taken; --level) {
            const uint32_t link = cur.backLinks[level].Get();
            if (link == 0 || link == cur.sector || !ring.Contains(link) || visited.count(link)) continue;
            r = ReadLogSector(reader, link, sec);
            if (Stopped(r)) return r;
            if (r != kDone) continue;
            CLogRecord c;
            c.ParseHalf(sec, link, 0);
            if (!IsValidRecord(c) && IsHistoryIndexRecord(c)) c.ParseHalf(sec, link, 1);
            // Only an older record of a live pass: a link into sectors that a newer
            // pass has overwritten finds a larger sequence there.
            if (IsValidRecord(c) && ring.IsAlive(c) && c.recordSequence.Get() < cur.recordSequence.Get()) {
                cur = c;
                visited.insert(link);
                taken = true;
            }
        }
        if (!taken) break;
    }
    out = cur;
    return kDone;
}

uint8_t ScanHistory(CCardDevice& device, const HistoryRing& ring, const ScanControl& control,
                    CUnitArray<CKVLogList>& list, AnalysisWarnings* warnings) {
    if (ring.Sectors() == 0) return kDone;
    // A history area that reaches past the medium's end is header damage: nothing is
    // listed from it (its walks would step through sectors that do not exist).
    const std::shared_ptr<BlockDevice> medium = device.Device();
    if (!medium || ring.last >= medium->SizeBytes() / kSectorSize) return kDone;
    ScanReader reader(device, control);
    reader.SetWarnings(warnings);
    std::array<uint8_t, 512> sec{};
    uint8_t r = ReadLogSector(reader, ring.first, sec);
    if (Stopped(r)) return r;
    if (r != kDone) return kDone;
    CLogRecord atStart;
    atStart.ParseHalf(sec, ring.first, 0);
    if (!(IsValidRecord(atStart) || IsHistoryIndexRecord(atStart)) || !ring.IsAlive(atStart)) return kDone;
    const bool wrapped = LogPass(atStart) > ring.mark + 1;

    CLogRecord newest, oldest;
    if (!wrapped) {
        r = FindNewestLog(reader, ring, newest);
        if (Stopped(r)) return r;
        if (r != kDone) return kDone;
        // The oldest live record of a ring that has not wrapped is at its start.
        oldest = atStart;
        if (IsHistoryIndexRecord(atStart)) oldest.ParseHalf(sec, ring.first, 1);
    } else {
        r = FindOldestLog(reader, ring, oldest);
        if (Stopped(r)) return r;
        if (r != kDone) return kDone;
        // The newest record lies just before the oldest one in the ring.
        const uint32_t before = oldest.sector == ring.first ? ring.last : oldest.sector - 1;
        r = ReadLogSector(reader, before, sec);
        if (Stopped(r)) return r;
        if (r != kDone) return kDone;
        CLogRecord a, b;
        a.ParseHalf(sec, before, 0);
        b.ParseHalf(sec, before, 1);
        const bool secondIsNewest = IsValidRecord(b) && b.recordSequence.Get() == a.recordSequence.Get() + 1;
        newest = secondIsNewest ? b : a;
        // Links name sectors, so the descent lands on first halves: when the second
        // half before it holds the record just older, that one is the oldest.
        if (!secondIsNewest && IsValidRecord(b) && ring.IsAlive(b) &&
            b.recordSequence.Get() + 1 == oldest.recordSequence.Get())
            oldest = b;
    }
    const bool haveOldest = IsValidRecord(oldest) && ring.IsAlive(oldest);

    CLogRecord q = newest;
    const uint32_t newestSeq = newest.recordSequence.Get();
    const uint64_t maxSteps = ring.Sectors() * 2;
    std::set<std::pair<uint32_t, uint8_t>> visited;
    for (uint64_t step = 0; step < maxSteps; ++step) {
        if (uint8_t stop = reader.Poll()) return stop;
        if (!IsValidRecord(q) || !ring.IsAlive(q)) break;
        if (!visited.insert({q.sector, q.half}).second) break;

        // The recording's first record: the first half of its sector when that is
        // a start record, else the second half.
        const uint32_t f = q.firstRecordSector.Get();
        CLogRecord start;
        bool startOk = false;
        if (ring.Contains(f)) {
            r = ReadLogSector(reader, f, sec);
            if (Stopped(r)) return r;
            if (r == kDone) {
                start.ParseHalf(sec, f, 0);
                if (!IsStartRecord(start)) start.ParseHalf(sec, f, 1);
                startOk = IsStartRecord(start) && ring.IsAlive(start) &&
                          start.recordSequence.Get() <= q.recordSequence.Get();
            }
        }
        if (!startOk) {
            // The oldest recording has lost its first record (overwritten or below
            // the mark): what is left of it runs from the oldest live record.
            if (haveOldest && oldest.firstRecordSector.Get() == f &&
                oldest.recordSequence.Get() <= q.recordSequence.Get()) {
                if (FitsRing(oldest, q, ring)) list.insert(list.begin(), MakeEntry(oldest, q, ring));
                else WarnImplausible(reader, oldest, q);
            } else if (!wrapped || !haveOldest) {
                reader.Warn("history", f, "the first log record of a recording is damaged",
                            "that recording and the older ones");
            }
            break;
        }
        // Two sequences further apart than the ring has record slots are damage:
        // believing them would list billions of records.
        if (FitsRing(start, q, ring)) list.insert(list.begin(), MakeEntry(start, q, ring));
        else WarnImplausible(reader, start, q);
        if (wrapped && haveOldest && start.recordSequence.Get() <= oldest.recordSequence.Get()) break;

        // The record before the recording's first one.
        const uint32_t p = start.backLinks[0].Get();
        if (p == 0 || !ring.Contains(p)) break;
        r = ReadLogSector(reader, p, sec);
        if (Stopped(r)) return r;
        if (r != kDone) break;
        CLogRecord prev;
        if (p == f) {
            prev.ParseHalf(sec, p, 0);
        } else {
            prev.ParseHalf(sec, p, 1);
            if (!IsValidRecord(prev)) prev.ParseHalf(sec, p, 0);
        }
        if (prev.recordSequence.Get() >= start.recordSequence.Get() || LogPass(prev) <= ring.mark) break;
        q = prev;
        const uint64_t covered = uint64_t(newestSeq - q.recordSequence.Get());
        reader.Progress(unsigned(covered * 100 / maxSteps));
    }
    return kDone;
}

uint8_t FinishHistoryEntry(CKVLogList& entry, const ScanControl& control) {
    if (control.poll) {
        const uint8_t r = control.poll();
        if (Stopped(r)) return r;
    }
    entry.startTime = entry.first.time;
    const uint16_t pps = entry.picturesPerSecond ? entry.picturesPerSecond : 1;
    const int64_t records =
        int64_t(entry.last.recordSequence.Get()) - int64_t(entry.first.recordSequence.Get()) + 1;
    entry.period = records / pps;
    return kDone;
}

} // namespace corvid
