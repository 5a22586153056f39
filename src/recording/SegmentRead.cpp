#include "recording/SegmentRead.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/TextEncoding.h"
#include "record/ByteReader.h"

namespace corvid {

namespace {

constexpr uint32_t kBlockSectors = 1024;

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
    if (!area.Contains(x)) return kScanFailed;
    if (!ReadIndexRecord(io, x, out.endRecord) || !IsValidEndRecord(out.endRecord, area)) return kScanFailed;

    const uint64_t s = out.endRecord.startSector.Get();
    const uint64_t e = out.endRecord.ownSector.Get();
    // The segment must lie inside the area, end at or after x, and leave room
    // for its index records and at least one frame.
    if (!area.Contains(s) || !area.Contains(e) || e < x || e - x > n || s + 2 * uint64_t(n) + 2 > e)
        return kScanFailed;

    bool readOk = ReadIndexRecord(io, uint32_t(s), out.startRecord);
    if (uint8_t stop = io.Poll()) return stop;
    if (!readOk || !IsValidStartRecord(out.startRecord, area)) return kScanFailed;

    CFrameRecord firstFrame, lastFrame;
    if (!ReadFrameRecord(io, uint32_t(s + n + 1), firstFrame)) return kScanFailed;
    if (!ReadFrameRecord(io, uint32_t(e - n - 1), lastFrame)) return kScanFailed;
    SetTimeBytes(out.endRecord.firstTime, firstFrame.info.frameTime);
    SetTimeBytes(out.endRecord.lastTime, lastFrame.info.frameTime);

    if (out.startRecord.identity.Get() != out.endRecord.identity.Get()) return kScanFailed;

    // A frame count the segment cannot hold is damage (found by fuzzing).
    if (!FrameCountFits(out.endRecord.frameCount.Get(), s, e, n)) return kScanFailed;
    out.frameCount = out.endRecord.frameCount.Get();
    out.cardIdText = Cp932ToUtf8(firstFrame.info.cardId.GetText());
    out.deviceIdText = Cp932ToUtf8(firstFrame.info.deviceId.GetText());
    return kScanDone;
}

uint8_t FindNewest(ScanReader& io, const RingArea& area, uint32_t first, uint32_t last, uint32_t& sector) {
    const uint32_t want = area.mark + 1;
    uint64_t lo = first, hi = last;
    bool found = false;
    std::vector<uint8_t> block;
    while (lo + 1 < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        const uint32_t count = uint32_t(std::min<uint64_t>(kBlockSectors, hi - mid));
        // One sector more than examined, for the identity repeat of the block's last record.
        bool readOk = io.ReadBlock(uint32_t(mid), count + 1, block);
        if (!readOk) readOk = io.ReadBlock(uint32_t(mid), count, block);
        bool qualified = false;
        for (uint32_t i = 0; readOk && i < count; ++i) {
            if (uint8_t stop = io.Poll()) return stop;
            const size_t off = size_t(i) * kSectorSize;
            ByteReader r(block);
            if (r.u32At(off) != kTagPicture) continue;
            CFrameRecord f;
            if (!f.Parse(block, off) || !f.IsPicture()) continue;
            const uint32_t g = f.soundSector.Get();
            if (!area.Contains(g)) continue;
            CFrameRecord sound;
            if (!ReadFrameRecord(io, g, sound) || !sound.IsSound()) continue;
            if (f.passNumber.Get() != want || sound.passNumber.Get() != want) continue;
            if (f.info.generation.Get() != area.generation || sound.info.generation.Get() != area.generation)
                continue;
            if (!area.AcceptsKind(f.kind.Get()) || !area.AcceptsKind(sound.kind.Get())) continue;
            lo = mid + i;
            sector = sound.soundSector.Get();
            found = true;
            qualified = true;
            break;
        }
        if (!qualified) hi = mid;
    }
    return found ? kScanDone : kScanFailed;
}

} // namespace corvid
