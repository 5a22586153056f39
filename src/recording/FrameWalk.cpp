/*
 * Steps from one picture record to the next in the same recording by following each record's
 * chunkLength. When a step lands on a segment-end index record, it jumps over the index records
 * between two segments. The RecordReadFn readers built here fetch a sector together with the one
 * after it, from a card device or a backup set, so a 516-byte record parses whole. The walk
 * returns kNoFrameSector on a zero length, a step outside the area, a read failure, or a record
 * that is not a picture of the same identity.
 */
#include "recording/FrameWalk.h"

#include "recording/IndexRecord.h"

namespace corvid {

namespace {

// Extra pictures of one frame that a walk passes over at most.
constexpr uint32_t kMaxPicturesPerFrame = 4096;

// Sectors at or above kNoFrameSector are never in an area. areaFirst 0 means no bound; otherwise
// both ends are inclusive.
bool InArea(const FrameWalkOptions& o, uint64_t sector) {
    if (sector >= kNoFrameSector) return false;
    if (o.areaFirst == 0) return true;
    return sector >= o.areaFirst && sector <= o.areaLast;
}

} // namespace

RecordReadFn RecordReaderFor(CCardDevice& device) {
    return [&device](uint32_t sector, std::array<uint8_t, 1024>& out) {
        out.fill(0);
        if (!device.ReadSector(std::span<uint8_t>(out).first(512), sector)) return false;
        std::span<uint8_t> second = std::span<uint8_t>(out).subspan(512);
        // Sector 0xFFFFFFFF has no 32-bit successor, so its tail stays zero. An unreadable next
        // sector is not a failure.
        if (sector == 0xFFFFFFFFu || !device.ReadSector(second, sector + 1)) std::fill(second.begin(), second.end(), 0);
        return true;
    };
}

RecordReadFn RecordReaderFor(CBackupSetReader& reader) {
    return [&reader](uint32_t sector, std::array<uint8_t, 1024>& out) {
        out.fill(0);
        if (!reader.ReadSector(std::span<uint8_t>(out).first(512), sector)) return false;
        std::span<uint8_t> second = std::span<uint8_t>(out).subspan(512);
        // The 64-bit addition keeps sector + 1 from wrapping.
        if (!reader.ReadSector(second, uint64_t(sector) + 1)) std::fill(second.begin(), second.end(), 0);
        return true;
    };
}

bool ReadPictureRecord(const RecordReadFn& read, uint32_t s, CFrameRecord& out) {
    std::array<uint8_t, 1024> buf{};
    if (s == kNoFrameSector || !read(s, buf)) return false;
    out.Parse(std::span<const uint8_t>(buf).first(kChainedRecordSize));
    // The parse must be complete, and the tag and identity repeat must both match.
    return out.Complete() && out.IsPicture();
}

uint32_t NextFrameRecord(const RecordReadFn& read, uint32_t s, const CFrameRecord& current,
                         const FrameWalkOptions& options, CFrameRecord* next) {
    const uint32_t identity = current.identity.Get();
    uint64_t at = s;
    // rec is the record whose chunkLength gives the next step. It advances with each accepted
    // candidate.
    CFrameRecord rec = current;
    std::array<uint8_t, 1024> buf{};
    // At most 4097 steps are taken, so a long chain of non-zero picture numbers cannot loop
    // without end.
    for (uint32_t pictures = 0; pictures <= kMaxPicturesPerFrame; ++pictures) {
        const uint32_t length = rec.chunkLength.Get();
        if (length == 0) return kNoFrameSector;   // a chunk never has length 0
        // at is 64-bit, so adding any 32-bit length cannot wrap before InArea rejects the result.
        at += length;
        if (!InArea(options, at) || !read(uint32_t(at), buf)) return kNoFrameSector;
        CIndexRecord index;
        index.Parse(std::span<const uint8_t>(buf).first(kChainedRecordSize));
        const uint32_t tag = index.tag.Get();
        if (tag == kTagSegmentEnd || tag == kTagSegmentEndNext) {
            // The trailing event records, the end record, the next segment's start
            // record and its leading event records.
            at += 2u * options.extraCount + 2;
            // For example, with extraCount 1 the jump lands 4 sectors past the end tag.
            if (!InArea(options, at) || !read(uint32_t(at), buf)) return kNoFrameSector;
        }
        CFrameRecord candidate;
        candidate.Parse(std::span<const uint8_t>(buf).first(kChainedRecordSize));
        if (!candidate.Complete() || !candidate.IsPicture() || candidate.identity.Get() != identity)
            return kNoFrameSector;
        rec = candidate;
        // With nextFrame off, any following picture record is returned. With it on, only a record
        // whose picture number is 0 is returned.
        if (!options.nextFrame || rec.info.pictureNumber.Get() == 0) {
            if (next) *next = rec;
            return uint32_t(at);
        }
    }
    return kNoFrameSector;
}

uint32_t NextFrameRecord(const RecordReadFn& read, uint32_t s, const FrameWalkOptions& options,
                         CFrameRecord* next) {
    CFrameRecord current;
    if (!ReadPictureRecord(read, s, current)) return kNoFrameSector;
    return NextFrameRecord(read, s, current, options, next);
}

} // namespace corvid
