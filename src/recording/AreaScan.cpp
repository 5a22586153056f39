#include "recording/AreaScan.h"

#include "recording/SegmentRead.h"

namespace corvid {

namespace {

// Collects the segments met by a backward walk (newest first) into recordings
// and inserts each closed recording in front of those found before it.
class PendingRecordings {
public:
    PendingRecordings(CUnitArray<CKVRecList>& list, const RingArea& area, const CCardDevice& device)
        : list_(list), insertAt_(list.size()), area_(area) {
        pending_.sourcePath = device.SourcePath();
        pending_.isCard = 1;
    }

    void Add(const CKVAreaDat& seg) {
        const uint8_t endKind = seg.endRecord.kind.Get();
        // In the event area kind-5 segments join no recording.
        if (area_.kind == kAreaEvent && endKind != 2 && endKind != 3) return;
        pending_.segments.insert(pending_.segments.begin(), seg);
        const bool first = seg.startRecord.tag.Get() == kTagSegmentStart;
        const bool closes = first && (area_.kind == kAreaContinuous || seg.startRecord.kind.Get() == 2);
        if (closes) Close();
    }

    PendingRecordings(const PendingRecordings&) = delete;
    PendingRecordings& operator=(const PendingRecordings&) = delete;
    ~PendingRecordings() { Flush(); }

    // Closes the pending recording when it holds a segment.
    void Close() {
        if (pending_.segments.empty()) return;
        closed_.push_back(pending_);
        pending_.segments.clear();
    }

    // Puts the closed recordings (met newest first) into the list, oldest first,
    // in one insertion: entries copy deeply, so inserting one at a time in front
    // would cost the square of their number.
    void Flush() {
        if (closed_.empty()) return;
        list_.insert(list_.begin() + std::ptrdiff_t(insertAt_), closed_.rbegin(), closed_.rend());
        closed_.clear();
    }

private:
    CUnitArray<CKVRecList>& list_;
    size_t insertAt_;
    const RingArea& area_;
    CKVRecList pending_;
    std::vector<CKVRecList> closed_;   // newest first
};

unsigned Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 100 : unsigned(done * 100 / total);
}

// Case not wrapped: the newest pass starts at the area's first sector and has not
// come round yet; its newest frame is found by bisection.
uint8_t WalkNotWrapped(ScanReader& io, const RingArea& area, PendingRecordings& rec) {
    const uint32_t n = area.paramCount;
    uint32_t p = 0;
    uint8_t r = FindNewest(io, area, area.first, area.last, p);
    if (r == kScanCancelled || r == kScanCardRemoved) return r;
    if (r != kScanDone) return kScanFailed;

    CKVAreaDat seg;
    r = ReadSegment(io, area, uint32_t(uint64_t(p) + n + 1), seg);
    if (r == kScanFailed) r = ReadSegment(io, area, p, seg);
    if (r == kScanFailed) {
        // The newest segment was never closed (the recorder stopped while writing
        // it): the walk starts from the newest closed segment before it.
        uint64_t steps = 0;
        for (int64_t x = int64_t(p); x >= int64_t(area.first) && r == kScanFailed; --x) {
            if (++steps > area.Size()) break;
            if (uint8_t stop = io.Poll()) return stop;
            CIndexRecord idx;
            if (!ReadIndexRecord(io, uint32_t(x), idx) || !idx.IsEndTag() ||
                idx.passNumber.Get() != area.mark + 1)
                continue;
            r = ReadSegment(io, area, uint32_t(x), seg);
            if (r == kScanCancelled || r == kScanCardRemoved) return r;
        }
    }
    if (r == kScanCancelled || r == kScanCardRemoved) return r;
    if (r != kScanDone) return kScanDone;   // nothing closed to list

    const uint64_t span = uint64_t(seg.EndSector()) - area.first + 1;
    while (true) {
        rec.Add(seg);
        const uint32_t s = seg.StartSector();
        io.Progress(Percent(span - (uint64_t(s) - area.first), span));
        if (s <= area.first) break;
        // ReadSegment only accepts segments ending at or before s − 1, so the walk
        // moves strictly down and ends.
        r = ReadSegment(io, area, s - 1, seg);
        if (r == kScanCancelled || r == kScanCardRemoved) return r;
        if (r != kScanDone) break;
    }
    // A recording whose first segment lies outside the walk is dropped.
    return kScanDone;
}

// Whether link is a frame record that a wrapped descent may step to from cur.
bool AcceptBackLink(ScanReader& io, const RingArea& area, const CFrameRecord& cur, uint32_t link,
                    CFrameRecord& q) {
    if (link == 0 || !area.Contains(link)) return false;
    if (!ReadFrameRecord(io, link, q) || !q.IsPicture()) return false;
    if (q.info.generation.Get() != area.generation || q.passNumber.Get() <= area.mark) return false;
    if (q.frameSequence.Get() >= cur.frameSequence.Get()) return false;
    const uint32_t g = q.soundSector.Get();
    CFrameRecord sound;
    if (!area.Contains(g) || !ReadFrameRecord(io, g, sound) || !sound.IsSound()) return false;
    return sound.info.generation.Get() == area.generation && sound.passNumber.Get() > area.mark &&
           sound.frameSequence.Get() < cur.frameSequence.Get();
}

// Case wrapped: the newest pass starts at the area's first sector and the older
// pass continues after it towards the area's end.
uint8_t WalkWrapped(ScanReader& io, const RingArea& area, PendingRecordings& rec) {
    const uint32_t n = area.paramCount;
    const uint64_t a = area.first, b = area.last, size = area.Size();

    CFrameRecord cur;
    if (!ReadFrameRecord(io, uint32_t(a + n + 1), cur) || !cur.IsPicture() ||
        cur.passNumber.Get() <= area.mark || cur.info.generation.Get() != area.generation ||
        !area.AcceptsKind(cur.kind.Get()))
        return kScanDone;

    const uint32_t newestPass = cur.passNumber.Get();

    // Descent over the back links to the oldest frame that is still alive.
    for (uint64_t steps = 0; steps <= size; ++steps) {
        bool taken = false;
        for (int level = 4; level >= 0 && !taken; --level) {
            if (uint8_t stop = io.Poll()) return stop;
            CFrameRecord q;
            if (AcceptBackLink(io, area, cur, cur.backLinks[level].Get(), q)) {
                cur = q;
                taken = true;
            }
        }
        if (!taken) break;
    }
    const uint64_t stopAt = cur.soundSector.Get();

    // Backward sector walk from just before the reached frame's segment records.
    int64_t x = int64_t(cur.pictureSector.Get()) - int64_t(n) - 1;
    bool wrapped = false, strict = false, afterSegment = false, anySegment = false;
    CKVAreaDat seg, lastSeg;
    for (uint64_t steps = 0;; ++steps) {
        if (steps > size) break;
        if (x < int64_t(a) || x > int64_t(b)) {
            if (wrapped || x > int64_t(b)) break;
            wrapped = true;
            if (!afterSegment) {
                x = int64_t(b);
            } else {
                // Jump to the end of the previous pass: the frame before the first
                // frame of the area's first segment is that pass's last frame.
                CFrameRecord firstFrame, last;
                const uint64_t f = uint64_t(lastSeg.StartSector()) + n + 1;
                if (!area.Contains(f) || !ReadFrameRecord(io, uint32_t(f), firstFrame)) break;
                const uint32_t link = firstFrame.backLinks[0].Get();
                if (link == 0 || !area.Contains(link) || !ReadFrameRecord(io, link, last) || !last.IsPicture())
                    break;
                x = int64_t(last.soundSector.Get()) + int64_t(n) + 1;
                strict = true;
                if (n == 0) {
                    // Without event records the jump lands on the closing sector.
                    CIndexRecord idx;
                    if (uint8_t stop = io.Poll()) return stop;
                    if (!ReadIndexRecord(io, uint32_t(x), idx) || !idx.IsEndTag()) ++x;
                }
            }
            continue;
        }
        if (wrapped && uint64_t(x) <= stopAt) break;

        if (uint8_t stop = io.Poll()) return stop;
        CIndexRecord idx;
        const bool endHere = ReadIndexRecord(io, uint32_t(x), idx) && idx.IsEndTag() &&
                             idx.passNumber.Get() > area.mark;
        // The walk may start inside what is left of an older-pass segment that the
        // newest pass has partly overwritten (its start record is gone): until the
        // first segment is met, end records of another pass are stepped over.
        if (endHere && !anySegment && !wrapped && idx.passNumber.Get() != newestPass) {
            --x;
            continue;
        }
        if (endHere) {
            uint8_t r = ReadSegment(io, area, uint32_t(x), seg);
            if (r == kScanCancelled || r == kScanCardRemoved) return r;
            if (r != kScanDone) break;
            rec.Add(seg);
            anySegment = true;
            lastSeg = seg;
            afterSegment = true;
            if (wrapped) strict = true;
            io.Progress(Percent(steps, size));
            x = int64_t(seg.StartSector()) - 1;
            continue;
        }
        if (strict) break;
        afterSegment = false;
        --x;
    }
    rec.Close();
    return kScanDone;
}

} // namespace

uint8_t ScanArea(ScanReader& io, const RingArea& area, CUnitArray<CKVRecList>& list) {
    if (area.Size() == 0) return kScanDone;
    // The recorder's areas lie inside its partition. An area that reaches past the
    // medium's end is header damage: nothing is listed from it, instead of a walk
    // crawling back through billions of sectors that do not exist (found by fuzzing).
    const std::shared_ptr<BlockDevice> medium = io.Device().Device();
    if (!medium || area.last >= medium->SizeBytes() / kSectorSize) return kScanDone;
    if (uint8_t stop = io.Poll()) return stop;
    CIndexRecord r0;
    if (!ReadIndexRecord(io, area.first, r0)) return kScanDone;
    if (!IsValidStartRecord(r0, area)) return kScanDone;
    PendingRecordings rec(list, area, io.Device());
    uint8_t r = r0.passNumber.Get() == area.mark + 1 ? WalkNotWrapped(io, area, rec)
                                                     : WalkWrapped(io, area, rec);
    if (r == kScanDone) io.Progress(100);
    return r;
}

uint8_t ScanArea(CCardDevice& device, const CCardHeader& header, uint8_t areaKind,
                 CUnitArray<CKVRecList>& list, const ScanControl& control) {
    ScanReader io(device, control);
    return ScanArea(io, AreaOf(header, areaKind), list);
}

} // namespace corvid
