#include "recording/AreaScan.h"

#include <algorithm>
#include <string>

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

    // Whether segments wait for their recording's first segment.
    bool HasPending() const { return !pending_.segments.empty(); }
    // The start sector of the oldest pending segment.
    uint32_t PendingStart() const { return pending_.segments.front().StartSector(); }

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

// Reads the newest segment that ends at or below sector from: the first end
// record met going down (pass numbers in [minPass, maxPass]) whose segment reads
// whole, looking over at most kMaxSegmentSectors sectors that hold none.
// 0 with seg, 1 none, 2 / 4 cancelled / card removed.
uint8_t SegmentAtOrBelow(ScanReader& io, const RingArea& area, uint32_t from, uint32_t floor, uint32_t minPass,
                         uint32_t maxPass, CKVAreaDat& seg) {
    uint64_t budget = kMaxSegmentSectors;
    for (uint32_t top = from; budget > 0;) {
        uint32_t e = 0;
        bool reachedFloor = false;
        uint8_t r = FindEndBelow(io, area, top, floor, budget, minPass, maxPass, e, reachedFloor);
        if (r != kDone) return r;
        r = ReadSegment(io, area, e, seg);
        if (r != kFailed) return r;
        const uint64_t looked = uint64_t(top) - e + 1;
        budget = looked >= budget ? 0 : budget - looked;
        if (e <= floor) break;
        top = e - 1;
    }
    return kFailed;
}

std::string Sectors(uint64_t n) { return std::to_string(n) + " sectors"; }

// Case not wrapped: the newest pass starts at the area's first sector and has not
// come round yet; its newest frame is found by bisection.
uint8_t WalkNotWrapped(ScanReader& io, const RingArea& area, PendingRecordings& rec) {
    const uint32_t n = area.paramCount;
    const char* name = AreaName(area);
    uint32_t p = 0;
    uint8_t r = FindNewest(io, area, area.first, area.last, p);
    if (r == kCancelled || r == kCardRemoved) return r;
    if (r != kDone) {
        io.Warn(name, area.first, "no frame of the pass that the area's first record names was found",
                "the whole area");
        return kFailed;
    }

    CKVAreaDat seg;
    r = ReadSegment(io, area, uint32_t(uint64_t(p) + n + 1), seg);
    if (r == kFailed) r = ReadSegment(io, area, p, seg);
    if (r == kFailed && area.Contains(p)) {
        // The newest segment was never closed (the recorder stopped while writing
        // it): the walk starts from the newest closed segment before it.
        r = SegmentAtOrBelow(io, area, p, area.first, area.mark + 1, area.mark + 1, seg);
        if (r == kDone)
            io.Warn(name, p, "the newest segment has no end record",
                    "its frames after sector " + std::to_string(seg.EndSector()));
    }
    if (r == kCancelled || r == kCardRemoved) return r;
    if (r != kDone) {
        io.Warn(name, p, "no complete segment was found before the newest frame", "the whole area");
        return kDone;
    }

    const uint64_t span = uint64_t(seg.EndSector()) - area.first + 1;
    while (true) {
        rec.Add(seg);
        const uint32_t s = seg.StartSector();
        io.Progress(Percent(span - (uint64_t(s) - area.first), span));
        if (s <= area.first) break;
        // ReadSegment only accepts segments ending at or before s − 1, so the walk
        // moves strictly down and ends.
        r = ReadSegment(io, area, s - 1, seg);
        if (r == kCancelled || r == kCardRemoved) return r;
        if (r != kDone) {
            io.Warn(name, s - 1, "the segment before sector " + std::to_string(s) + " could not be read",
                    "recordings older than sector " + std::to_string(s) + " (" +
                        Sectors(uint64_t(s) - area.first) + ")");
            break;
        }
    }
    // A recording whose first segment lies outside the walk is dropped.
    if (rec.HasPending())
        io.Warn(name, rec.PendingStart(), "the first segment of a recording was not found", "that recording");
    return kDone;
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

// The end record of the previous pass's newest segment, found from the first
// frame of the segment at the area's first sector: its shortest back link names
// the frame written just before it, the previous pass's last one. -1 when the
// link does not lead there.
int64_t PreviousPassEnd(ScanReader& io, const RingArea& area, const CKVAreaDat& firstSeg) {
    const uint32_t n = area.paramCount;
    CFrameRecord firstFrame, last;
    const uint64_t f = uint64_t(firstSeg.StartSector()) + n + 1;
    if (!area.Contains(f) || !ReadFrameRecord(io, uint32_t(f), firstFrame)) return -1;
    const uint32_t link = firstFrame.backLinks[0].Get();
    if (link == 0 || !area.Contains(link) || !ReadFrameRecord(io, link, last) || !last.IsPicture()) return -1;
    int64_t x = int64_t(last.soundSector.Get()) + int64_t(n) + 1;
    if (n == 0) {
        // Without event records the jump lands on the closing sector.
        CIndexRecord idx;
        if (!area.Contains(uint64_t(x)) || !ReadIndexRecord(io, uint32_t(x), idx) || !idx.IsEndTag()) ++x;
    }
    if (!area.Contains(uint64_t(x))) return -1;
    CIndexRecord idx;
    if (!ReadIndexRecord(io, uint32_t(x), idx) || !idx.IsEndTag()) return -1;
    return x;
}

// Case wrapped: the newest pass starts at the area's first sector and the older
// pass continues after it towards the area's end.
uint8_t WalkWrapped(ScanReader& io, const RingArea& area, PendingRecordings& rec, uint32_t firstRecordPass) {
    const uint32_t n = area.paramCount;
    const uint64_t a = area.first, b = area.last, size = area.Size();
    const char* name = AreaName(area);

    CFrameRecord cur;
    if (!ReadFrameRecord(io, uint32_t(a + n + 1), cur) || !cur.IsPicture() ||
        cur.passNumber.Get() <= area.mark || cur.info.generation.Get() != area.generation ||
        !area.AcceptsKind(cur.kind.Get())) {
        io.Warn(name, a + n + 1, "the first frame record of the area is damaged", "the whole area");
        return kDone;
    }

    const uint32_t newestPass = cur.passNumber.Get();
    if (newestPass != firstRecordPass)
        io.Warn(name, a,
                "the pass number of the area's first record (" + std::to_string(firstRecordPass) +
                    ") does not match its first frame (" + std::to_string(newestPass) + ")",
                "");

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

    // The newest pass: from just before the reached frame's segment records down to
    // the area's first sector. The walk may start inside what is left of an
    // older-pass segment that the newest pass has partly overwritten (its start
    // record is gone): until the first segment is met, end records of another pass
    // are stepped over. Stretches without an end record are looked over in blocks,
    // never further than one segment.
    bool anySegment = false, afterSegment = false;
    CKVAreaDat seg, lastSeg;
    // Walks down from x; kDone when the walk passed below the area's first
    // sector, kFailed when damage ended it, or 2 / 4.
    auto walkNewest = [&](int64_t x) -> uint8_t {
        while (x >= int64_t(a) && x <= int64_t(b)) {
            const uint32_t minPass = anySegment ? area.mark + 1 : newestPass;
            const uint32_t maxPass = anySegment ? UINT32_MAX : newestPass;
            uint32_t e = 0;
            bool reachedFloor = false;
            uint8_t r = FindEndBelow(io, area, uint32_t(x), uint32_t(a), kMaxSegmentSectors, minPass, maxPass, e,
                                     reachedFloor);
            if (r == kCancelled || r == kCardRemoved) return r;
            if (r != kDone) {
                afterSegment = false;
                if (reachedFloor) return kDone;
                if (anySegment)
                    io.Warn(name, uint64_t(x), "no segment end within " + Sectors(kMaxSegmentSectors) + " below",
                            "recordings older than sector " + std::to_string(x));
                return kFailed;
            }
            r = ReadSegment(io, area, e, seg);
            if (r == kCancelled || r == kCardRemoved) return r;
            if (r != kDone) {
                if (anySegment)
                    io.Warn(name, e, "the segment ending here could not be read",
                            "recordings older than sector " + std::to_string(e));
                return kFailed;
            }
            rec.Add(seg);
            anySegment = afterSegment = true;
            lastSeg = seg;
            io.Progress(Percent(uint64_t(seg.StartSector()) - a, size));
            x = int64_t(seg.StartSector()) - 1;
        }
        return x < int64_t(a) ? kDone : kFailed;
    };
    uint8_t walked = walkNewest(int64_t(cur.pictureSector.Get()) - int64_t(n) - 1);
    if (walked == kCancelled || walked == kCardRemoved) return walked;
    if (!anySegment) {
        // The back links gave no way into the newest pass (damaged links, or an
        // area that has not wrapped at all behind a first record that says it has):
        // its newest frame is found by bisection, as for an area that has not wrapped.
        uint32_t p = 0;
        uint8_t r = FindNewestOfPasses(io, area, uint32_t(a), uint32_t(b + 1), newestPass, newestPass, p);
        if (r == kCancelled || r == kCardRemoved) return r;
        if (r == kDone && area.Contains(p)) {
            const uint64_t e = std::min<uint64_t>(uint64_t(p) + n + 1, b);
            walked = walkNewest(int64_t(e));
            if (walked == kCancelled || walked == kCardRemoved) return walked;
        }
        if (!anySegment)
            io.Warn(name, a, "no complete segment of the newest pass was found", "the newest recordings");
    }
    if (walked != kDone) {
        rec.Close();
        return kDone;
    }

    // The previous pass, from its newest segment down to the newest pass's oldest
    // frame. Once the newest pass has given a segment, segments of that pass are
    // not met again here.
    const uint32_t minPass = std::max(area.mark + 1, newestPass - 1);
    const uint32_t maxPass = anySegment ? newestPass - 1 : newestPass;
    if (minPass > maxPass || newestPass == 0) {
        rec.Close();
        return kDone;
    }
    const uint64_t low = std::max<uint64_t>(a, stopAt + 1);
    bool have = false;
    if (afterSegment) {
        const int64_t e = PreviousPassEnd(io, area, lastSeg);
        if (uint8_t stop = io.Poll()) return stop;
        if (e > int64_t(stopAt)) {
            const uint8_t r = ReadSegment(io, area, uint32_t(e), seg);
            if (r == kCancelled || r == kCardRemoved) return r;
            have = r == kDone;
        }
    }
    if (!have && low <= b) {
        // The previous pass's newest frame, by bisection over what lies above the
        // newest pass's oldest frame.
        uint32_t p = 0;
        uint8_t r = FindNewestOfPasses(io, area, uint32_t(low), uint32_t(b + 1), minPass, maxPass, p);
        if (r == kCancelled || r == kCardRemoved) return r;
        if (r == kDone && area.Contains(p)) {
            r = ReadSegment(io, area, uint32_t(uint64_t(p) + n + 1), seg);
            if (r == kFailed) r = ReadSegment(io, area, p, seg);
            if (r == kFailed) r = SegmentAtOrBelow(io, area, p, uint32_t(low), minPass, maxPass, seg);
            if (r == kCancelled || r == kCardRemoved) return r;
            have = r == kDone;
        }
    }
    while (have && seg.EndSector() > stopAt) {
        const uint32_t pass = seg.endRecord.passNumber.Get();
        if (pass < minPass || pass > maxPass) {
            io.Warn(name, seg.EndSector(), "the segment ending here has pass number " + std::to_string(pass),
                    "recordings from sector " + std::to_string(seg.StartSector()) + " down");
            break;
        }
        rec.Add(seg);
        io.Progress(Percent(size - (uint64_t(seg.StartSector()) - a), size));
        const uint64_t s = seg.StartSector();
        if (s <= low) break;
        const uint8_t r = ReadSegment(io, area, uint32_t(s - 1), seg);
        if (r == kCancelled || r == kCardRemoved) return r;
        have = r == kDone;
        if (!have) {
            // The walk normally ends at the segment that the newest pass has partly
            // overwritten: the one holding the oldest live frame, past its first
            // frame. Ending anywhere else is damage.
            CIndexRecord idx;
            const uint64_t oldest = cur.pictureSector.Get();
            const bool overwritten = ReadIndexRecord(io, uint32_t(s - 1), idx) && IsValidEndRecord(idx, area) &&
                                     area.Contains(idx.startSector.Get()) && idx.startSector.Get() <= oldest && idx.ownSector.Get() >= oldest &&
                                     oldest > uint64_t(idx.startSector.Get()) + n + 1;
            if (!overwritten)
                io.Warn(name, s - 1, "the segment ending here could not be read",
                        "recordings older than sector " + std::to_string(s));
        }
    }
    rec.Close();
    return kDone;
}

} // namespace

uint8_t ScanArea(ScanReader& io, const RingArea& area, CUnitArray<CKVRecList>& list) {
    if (area.Size() == 0) return kDone;
    // The recorder's areas lie inside its partition. An area that reaches past the
    // medium's end is header damage: nothing is listed from it, instead of a walk
    // crawling back through billions of sectors that do not exist (found by fuzzing).
    const std::shared_ptr<BlockDevice> medium = io.Device().Device();
    if (!medium || area.last >= medium->SizeBytes() / kSectorSize) return kDone;
    if (uint8_t stop = io.Poll()) return stop;
    CIndexRecord r0;
    if (!ReadIndexRecord(io, area.first, r0)) return kDone;
    uint32_t pass = r0.passNumber.Get();
    if (!IsValidStartRecord(r0, area)) {
        // An area whose first record is unwritten, of another generation or
        // deleted holds no recordings. When the first frame behind it says
        // otherwise, the record is damaged and that frame's pass is taken instead.
        CFrameRecord f;
        if (uint8_t stop = io.Poll()) return stop;
        const bool frameAlive = ReadFrameRecord(io, uint32_t(uint64_t(area.first) + area.paramCount + 1), f) &&
                                f.IsPicture() && f.passNumber.Get() > area.mark &&
                                f.info.generation.Get() == area.generation && area.AcceptsKind(f.kind.Get());
        if (!frameAlive) {
            if (r0.tag.Get() != 0 && !r0.IsStartTag())
                io.Warn(AreaName(area), area.first, "the area's first record is damaged", "");
            return kDone;
        }
        io.Warn(AreaName(area), area.first, "the area's first record is damaged", "");
        pass = f.passNumber.Get();
    }
    PendingRecordings rec(list, area, io.Device());
    uint8_t r = pass == area.mark + 1 ? WalkNotWrapped(io, area, rec) : WalkWrapped(io, area, rec, pass);
    if (r == kDone) io.Progress(100);
    return r;
}

uint8_t ScanArea(CCardDevice& device, const CCardHeader& header, uint8_t areaKind,
                 CUnitArray<CKVRecList>& list, const ScanControl& control) {
    ScanReader io(device, control);
    return ScanArea(io, AreaOf(header, areaKind), list);
}

} // namespace corvid
