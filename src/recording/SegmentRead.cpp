#include "recording/SegmentRead.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/TextEncoding.h"
#include "record/ByteReader.h"

namespace corvid {

namespace {

constexpr uint32_t kBlockSectors = 1024;
constexpr uint32_t kFirstPartSectors = 32;

// Copies the six bytes of a frame time into a seven-byte field, keeping its last byte.
void SetTimeBytes(CDateTimeWF& to, const CDateTimeMN& from) {
    for (size_t i = 0; i < 6; ++i) to.SetByteAt(i, from.ByteAt(i));
}

} // namespace

bool ReadIndexRecord(ScanReader& io, uint32_t sector, CIndexRecord& out) {
    std::array<uint8_t, 1024> buf;
    if (!io.ReadRecord(sector, buf)) return false;
    return out.Parse(buf);
}

bool ReadFrameRecord(ScanReader& io, uint32_t sector, CFrameRecord& out) {
    std::array<uint8_t, 1024> buf;
    if (!io.ReadRecord(sector, buf)) return false;
    return out.Parse(buf);
}

bool FrameCountFits(uint64_t frameCount, uint64_t startSector, uint64_t endSector, uint32_t paramCount) {
    const uint64_t index = 2 * (uint64_t(paramCount) + 1);
    if (endSector < startSector || endSector - startSector + 1 < index) return frameCount == 0;
    return frameCount <= (endSector - startSector + 1 - index) / 3;
}

bool IsValidEndRecord(const CIndexRecord& rec, const RingArea& area) {
    return rec.IsEndTag() && area.AcceptsKind(rec.kind.Get());
}

bool IsValidStartRecord(const CIndexRecord& rec, const RingArea& area) {
    return rec.IsStartTag() && rec.passNumber.Get() > area.mark &&
           rec.generation.Get() == area.generation && area.AcceptsKind(rec.kind.Get());
}

uint8_t ReadSegment(ScanReader& io, const RingArea& area, uint32_t x, CKVAreaDat& out) {
    out.Clear();
    const uint32_t n = area.paramCount;
    if (!area.Contains(x)) return kFailed;
    if (!ReadIndexRecord(io, x, out.endRecord) || !IsValidEndRecord(out.endRecord, area)) return kFailed;

    const uint64_t s = out.endRecord.startSector.Get();
    const uint64_t e = out.endRecord.ownSector.Get();
    // The segment must lie inside the area, end at or after x, and leave room
    // for its index records and at least one frame.
    if (!area.Contains(s) || !area.Contains(e) || e < x || e - x > n || s + 2 * uint64_t(n) + 2 > e)
        return kFailed;
    if (e != x) {
        // Read at a trailing event record: the end record it names must be there,
        // closing the same segment (a damaged own-sector field would otherwise move
        // the segment's end).
        CIndexRecord end;
        if (!ReadIndexRecord(io, uint32_t(e), end) || !IsValidEndRecord(end, area) || end.ownSector.Get() != e ||
            end.startSector.Get() != s || end.identity.Get() != out.endRecord.identity.Get())
            return kFailed;
    }

    bool readOk = ReadIndexRecord(io, uint32_t(s), out.startRecord);
    if (uint8_t stop = io.Poll()) return stop;
    if (!readOk || !IsValidStartRecord(out.startRecord, area)) return kFailed;

    CFrameRecord firstFrame, lastFrame;
    if (!ReadFrameRecord(io, uint32_t(s + n + 1), firstFrame)) return kFailed;
    if (!ReadFrameRecord(io, uint32_t(e - n - 1), lastFrame)) return kFailed;
    SetTimeBytes(out.endRecord.firstTime, firstFrame.info.frameTime);
    SetTimeBytes(out.endRecord.lastTime, lastFrame.info.frameTime);

    if (out.startRecord.identity.Get() != out.endRecord.identity.Get()) return kFailed;

    // A frame count the segment cannot hold is damage (found by fuzzing).
    if (!FrameCountFits(out.endRecord.frameCount.Get(), s, e, n)) return kFailed;
    out.frameCount = out.endRecord.frameCount.Get();
    out.cardIdText = Cp932ToUtf8(firstFrame.info.cardId.GetText());
    out.deviceIdText = Cp932ToUtf8(firstFrame.info.deviceId.GetText());
    return kDone;
}

uint8_t FindNewest(ScanReader& io, const RingArea& area, uint32_t first, uint32_t last, uint32_t& sector) {
    return FindNewestOfPasses(io, area, first, last, area.mark + 1, area.mark + 1, sector);
}

uint8_t FindNewestOfPasses(ScanReader& io, const RingArea& area, uint32_t first, uint32_t last, uint32_t minPass,
                           uint32_t maxPass, uint32_t& sector) {
    auto wanted = [&](uint32_t pass) { return pass >= minPass && pass <= maxPass; };
    uint64_t lo = first, hi = last;
    bool found = false;
    std::vector<uint8_t> block;
    while (lo + 1 < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        const uint32_t count = uint32_t(std::min<uint64_t>(kBlockSectors, hi - mid));
        // The block is read in two parts: where the recorder wrote, a frame record
        // lies within the first few sectors, and the rest need not cross the bus.
        bool qualified = false;
        for (uint32_t done = 0; done < count && !qualified;) {
            const uint32_t part = done == 0 ? std::min(count, kFirstPartSectors) : count - done;
            const uint64_t at = mid + done;
            // One sector more than examined, for the identity repeat of the part's last record.
            bool readOk = io.ReadBlock(uint32_t(at), part + 1, block);
            if (!readOk) readOk = io.ReadBlock(uint32_t(at), part, block);
            for (uint32_t i = 0; readOk && i < part; ++i) {
                if (uint8_t stop = io.Poll()) return stop;
                const size_t off = size_t(i) * kSectorSize;
                ByteReader r(block);
                if (r.u32At(off) != kTagPicture) continue;
                CFrameRecord f;
                if (!f.Parse(block, off) || !f.IsPicture()) continue;
                const uint32_t g = f.soundSector.Get();
                if (!area.Contains(g)) continue;
                CFrameRecord sound;
                // The sound record usually lies in the part just read.
                const bool inPart = g >= at && (uint64_t(g) - at) * kSectorSize + kChainedRecordSize <= block.size();
                const bool soundRead = inPart ? sound.Parse(block, size_t(g - at) * kSectorSize)
                                              : ReadFrameRecord(io, g, sound);
                if (!soundRead || !sound.IsSound()) continue;
                if (!wanted(f.passNumber.Get()) || sound.passNumber.Get() != f.passNumber.Get()) continue;
                if (f.info.generation.Get() != area.generation || sound.info.generation.Get() != area.generation)
                    continue;
                if (!area.AcceptsKind(f.kind.Get()) || !area.AcceptsKind(sound.kind.Get())) continue;
                lo = at + i;
                sector = sound.soundSector.Get();
                found = true;
                qualified = true;
                break;
            }
            done += part;
        }
        if (!qualified) hi = mid;
    }
    return found ? kDone : kFailed;
}

uint8_t FindEndBelow(ScanReader& io, const RingArea& area, uint32_t from, uint32_t floor, uint64_t limit,
                     uint32_t minPass, uint32_t maxPass, uint32_t& sector, bool& reachedFloor) {
    reachedFloor = false;
    if (!area.Contains(from) || !area.Contains(floor) || floor > from) {
        reachedFloor = true;
        return kFailed;
    }
    // Blocks of this many sectors, read from the top down; each read takes one
    // sector more for the identity repeat of its last record.
    constexpr uint64_t kGapBlock = 64;
    const uint64_t lowest = std::max<uint64_t>(floor, limit > from ? 0 : uint64_t(from) - limit + 1);
    std::vector<uint8_t> block;
    for (uint64_t top = from;;) {
        if (uint8_t stop = io.Poll()) return stop;
        const uint64_t low = top + 1 >= lowest + kGapBlock ? top + 1 - kGapBlock : lowest;
        const uint32_t count = uint32_t(top - low + 1);
        bool readOk = io.ReadBlock(uint32_t(low), count + 1, block);
        if (!readOk) readOk = io.ReadBlock(uint32_t(low), count, block);
        if (!readOk) return kFailed;
        for (uint64_t x = top + 1; x-- > low;) {
            const size_t off = size_t(x - low) * kSectorSize;
            ByteReader r(block);
            const uint32_t tag = r.u32At(off);
            if (tag != kTagSegmentEnd && tag != kTagSegmentEndNext) continue;
            CIndexRecord idx;
            if (!idx.Parse(block, off) || !IsValidEndRecord(idx, area)) continue;
            const uint32_t pass = idx.passNumber.Get();
            if (pass < minPass || pass > maxPass) continue;
            sector = uint32_t(x);
            return kDone;
        }
        if (low <= lowest) {
            reachedFloor = low <= floor;
            return kFailed;
        }
        top = low - 1;
    }
}

} // namespace corvid
