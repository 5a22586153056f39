/*
 * Fills frame table entries of one segment by walking its picture records forward. IndexFrames
 * finds a starting record, then reads each next record through NextFrameRecord, turns it into an
 * entry with EntryFromRecord and stores it through Enter, which checks the picture against the
 * segment's end record and carries key distances over. Frames the walk skips, and frames lying
 * past a failed read, are marked by MarkMissing as frames without picture, so they count as
 * indexed afterwards. All table access goes through Get and Set, which read and write whole
 * entries.
 */
#include "playback/FrameTableIndex.h"

#include <algorithm>

namespace corvid {

// A record with picture size 0 becomes kFrameNoPicture, so the entry still counts as indexed. Only
// a type 2 record with a picture gets key distance 0; every other record leaves the distance
// unknown, for Enter or PropagateKeyDistance to fill in.
FrameEntry EntryFromRecord(const CFrameRecord& record, uint32_t sector, uint16_t segment) {
    FrameEntry e;
    e.segment = segment;
    e.pictureSector = sector;
    const uint32_t size = record.pictureSize.Get();
    e.pictureSize = size == 0 ? kFrameNoPicture : size;
    e.soundSector = record.soundSector.Get();
    e.soundSize = record.soundSize.Get();
    e.accX = record.info.accX.Get();
    e.accY = record.info.accY.Get();
    e.accZ = record.info.accZ.Get();
    e.time = record.info.FrameTimeValue();
    e.latitude = int32_t(record.info.latitude.Get());
    e.longitude = int32_t(record.info.longitude.Get());
    e.speed = record.info.speed.Get();
    e.gpsStatus = record.info.gpsStatus.Get();
    if (record.info.pictureType.Get() == 2 && e.HasPicture()) e.keyDistance = 0;
    return e;
}

namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// A picture whose data would run past the segment's end record is damaged: no picture.
void CheckSize(FrameEntry& e, const SegmentInfo& seg) {
    if (!e.HasPicture()) return;
    // Sizes are rounded up to 512-byte sectors. A picture of 1,000 bytes at sector 100 needs 2
    // sectors, so it passes only if endSector is at least 102.
    const uint64_t sectors = (uint64_t(e.pictureSize) + 511) / 512;
    // Testing the start sector first keeps the unsigned subtraction from wrapping.
    if (e.pictureSector >= seg.endSector || sectors > uint64_t(seg.endSector - e.pictureSector))
        e.pictureSize = kFrameNoPicture;
}

// A record without its own key distance keeps a distance already in the table. Otherwise it takes
// the previous frame's distance plus one, when that is known and the sum stays below the unknown
// marker; for example, 3 gives 4. The segment's first frame and frames without picture inherit
// nothing.
void Enter(CFrameTable& table, uint32_t f, FrameEntry e, const SegmentInfo& seg) {
    CheckSize(e, seg);
    const FrameEntry old = table.Get(f);
    if (e.keyDistance == kUnknownKeyDistance) {
        if (old.keyDistance != kUnknownKeyDistance) {
            e.keyDistance = old.keyDistance;
        } else if (f > seg.firstFrame && e.HasPicture()) {
            const FrameEntry prev = table.Get(f - 1);
            if (prev.keyDistance != kUnknownKeyDistance && prev.keyDistance + 1 < kUnknownKeyDistance)
                e.keyDistance = uint16_t(prev.keyDistance + 1);
        }
    }
    table.Set(f, e);
}

// Frames already indexed are left alone, so an earlier result, with or without picture, is never
// overwritten. The rest get the segment and no picture.
void MarkMissing(CFrameTable& table, uint32_t from, uint32_t to, uint16_t segment) {
    for (uint32_t f = from; f < to; ++f) {
        FrameEntry e = table.Get(f);
        if (e.Indexed()) continue;
        e.segment = segment;
        e.pictureSector = kUnknownSector;
        e.pictureSize = kFrameNoPicture;
        table.Set(f, e);
    }
}

} // namespace

// Returns true for an unknown segment or an empty clipped range; false comes only from stop being
// set between records.
bool IndexFrames(CFrameTable& table, uint16_t segment, uint32_t from, uint32_t to, uint8_t extraCount,
                 const RecordReadFn& read, const std::atomic<bool>* stop) {
    if (segment >= table.SegmentCount()) return true;
    const SegmentInfo& seg = table.Segments()[segment];
    from = std::max(from, seg.firstFrame);
    to = std::min(to, seg.EndFrame());
    if (from >= to) return true;

    // Start at the nearest earlier frame with a known record.
    uint32_t cur = seg.firstFrame;
    uint32_t sector = seg.firstRecordSector;
    bool startKnown = false;
    // Scans from frame from − 1 down to the segment's first frame for the nearest frame with a
    // picture. Without one, the walk starts from the segment's first record.
    for (uint32_t j = from; j > seg.firstFrame;) {
        --j;
        const FrameEntry e = table.Get(j);
        if (e.HasPicture()) {
            cur = j;
            sector = e.pictureSector;
            startKnown = true;
            break;
        }
    }
    CFrameRecord rec;
    // If that record cannot be read, the walk falls back once to the segment's first record. If
    // the first record was already the one tried, or also fails, the whole range is marked as
    // without picture and the call still returns true.
    if (!ReadPictureRecord(read, sector, rec)) {
        if (!startKnown) {
            MarkMissing(table, from, to, segment);
            return true;
        }
        cur = seg.firstFrame;
        sector = seg.firstRecordSector;
        if (!ReadPictureRecord(read, sector, rec)) {
            MarkMissing(table, from, to, segment);
            return true;
        }
    }
    // The start frame is entered only when not yet indexed, so an existing entry keeps its values.
    if (!table.Get(cur).Indexed()) Enter(table, cur, EntryFromRecord(rec, sector, segment), seg);

    FrameWalkOptions options;
    options.extraCount = extraCount;
    options.nextFrame = true;
    // A record may land at or beyond to, but still inside the segment. It is entered anyway, while
    // the frames before it are marked only up to to.
    while (cur + 1 < to) {
        if (Stopped(stop)) return false;
        CFrameRecord next;
        const uint32_t at = NextFrameRecord(read, sector, rec, options, &next);
        if (at == kNoFrameSector) {
            MarkMissing(table, cur + 1, to, segment);
            break;
        }
        // Example: sequences 10 then 13 give a step of 3, so frames cur + 1 and cur + 2 are marked
        // without picture and cur + 3 is entered.
        const uint32_t step = next.frameSequence.Get() - rec.frameSequence.Get();
        if (step == 0 || uint64_t(cur) + step >= seg.EndFrame()) {
            // The walk left the segment (or went backwards): what is left has no record.
            MarkMissing(table, cur + 1, to, segment);
            break;
        }
        const uint32_t n = cur + step;
        MarkMissing(table, cur + 1, std::min(n, to), segment);
        Enter(table, n, EntryFromRecord(next, at, segment), seg);
        // The new record becomes the base of the next NextFrameRecord call.
        cur = n;
        sector = at;
        rec = next;
    }
    return true;
}

} // namespace corvid
