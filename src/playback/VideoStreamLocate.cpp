// Locating frames: the block reader on the frame's segment, the frame table around
// the frame, and the last-frame values.
#include "playback/VideoStream.h"

#include "playback/FrameTableIndex.h"
#include "record/Position.h"

namespace corvid {

namespace {

// Frames indexed ahead of the requested one.
constexpr uint32_t kLookAhead = 22;

// Counts the frames after f (frameCount - f - 1) and caps them at kLookAhead; f must be below
// frameCount or the subtraction wraps. With 100 frames, f = 90 gives 9 and f = 50 gives 22, so
// Locate's range f .. f + L + 1 never runs past the last frame.
uint32_t LookAheadLength(uint32_t f, uint32_t frameCount) {
    return frameCount - f - 1 < kLookAhead + 1 ? frameCount - f - 1 : kLookAhead;
}

} // namespace

// The block reader is reopened only when no segment is open, the placement differs from the open
// segment's or the reader is closed. A reopen on a sequential or step path also prefetches this
// segment's whole block, from the card's single path or the segment's own file.
void CVideoStream::PositionReader(uint16_t segment, uint32_t f, Path path) {
    const SegmentInfo& s = segments_[segment];
    const uint64_t first = s.startSector, end = uint64_t(s.endSector) + 2;
    const std::string prefetchPath = isCard_ ? path_ : s.filePath;
    bool switched = false;
    if (openSegment_ == kNoSegment || !s.SamePlacement(segments_[openSegment_]) || !reader_.IsOpen()) {
        OpenReaderOn(s);
        switched = true;
        if (path == Path::Sequential || path == Path::StepForward || path == Path::StepBackward)
            reader_.PrefetchBlock(segment, first, end, prefetchPath);
    }
    // Stored here so that the next call's placement check compares against this segment.
    openSegment_ = segment;
    const uint32_t into = f - s.firstFrame;
    const bool hasNext = segment + 1u < segments_.size();
    // A random jump loads the block now and prefetches a neighbour by position in the segment.
    // With 100 frames, into 76 (304 > 300) fetches the next segment and into 24 (96 < 100) the
    // previous one, the latter only from the third segment on.
    if (path == Path::Random) {
        reader_.LoadBlock(segment, first, end);
        if (hasNext && uint64_t(into) * 4 > uint64_t(s.frameCount) * 3) {
            const SegmentInfo& n = segments_[segment + 1];
            reader_.PrefetchNext(segment, n.startSector, uint64_t(n.endSector) + 2, isCard_ ? path_ : n.filePath,
                                 n.displacement);
        }
        if (segment >= 2 && uint64_t(into) * 4 < s.frameCount) {
            const SegmentInfo& p = segments_[segment - 1];
            reader_.PrefetchPrevious(segment, p.startSector, uint64_t(p.endSector) + 2,
                                     isCard_ ? path_ : p.filePath, p.displacement);
        }
    } else if (path == Path::Sequential || path == Path::StepForward || path == Path::StepBackward) {
        // A segment that was just opened gets no next-segment prefetch; otherwise the next one is
        // fetched from the middle of the segment on.
        if (!switched && hasNext && into >= s.frameCount / 2) {
            const SegmentInfo& n = segments_[segment + 1];
            reader_.PrefetchNext(segment, n.startSector, uint64_t(n.endSector) + 2, isCard_ ? path_ : n.filePath,
                                 n.displacement);
        }
        // Stepping backward fetches the previous segment from the first half on, and only while
        // the reader's Direction() is 2.
        if (path == Path::StepBackward && !switched && segment > 0 && into <= s.frameCount / 2 &&
            reader_.Direction() == 2) {
            const SegmentInfo& p = segments_[segment - 1];
            reader_.PrefetchPrevious(segment, p.startSector, uint64_t(p.endSector) + 2,
                                     isCard_ ? path_ : p.filePath, p.displacement);
        }
    }
    reader_.MoveToBlock(segment);
}

// The frame table's time and acceleration are taken first, so a frame without a readable picture
// record still has them, with haveRecord false. When the record is read, its own values replace
// them, with the position converted by TokyoToWgs84.
void CVideoStream::FillLast(uint32_t f, const FrameEntry& e) {
    last_ = LastFrameValues{};
    last_.time = e.time;
    last_.accX = e.accX;
    last_.accY = e.accY;
    last_.accZ = e.accZ;
    const uint16_t segment = e.segment != kNoSegment ? e.segment : shared_->table.SegmentOf(f);
    // The event flags come from the segment's end record even when no picture record is read.
    if (segment < segments_.size()) last_.event = EventFlagsOf(segments_[segment].endRecord);
    if (e.pictureSector == kUnknownSector || segment >= segments_.size()) return;
    CFrameRecord rec;
    if (!ReadPictureRecord(BlockRead(segment), e.pictureSector, rec)) return;
    last_.haveRecord = true;
    last_.time = rec.info.FrameTimeValue();
    last_.gpsStatus = rec.info.gpsStatus.Get();
    const Wgs84Position p = TokyoToWgs84(int32_t(rec.info.latitude.Get()), int32_t(rec.info.longitude.Get()));
    last_.latitude = p.latitude;
    last_.longitude = p.longitude;
    last_.speed = SpeedKmh(rec.info.speed.Get());
    last_.heading = HeadingDegrees(rec.info.heading.Get());
    last_.accX = rec.info.accX.Get();
    last_.accY = rec.info.accY.Get();
    last_.accZ = rec.info.accZ.Get();
    last_.pictureType = rec.info.pictureType.Get();
}

// Fails on a closed stream, an out-of-range frame, no segments or a segment index outside the
// list. An unindexed frame is indexed together with up to kLookAhead frames after it, and its
// entry is then read again. last_ is filled in either case, and the result says whether the entry
// ended up indexed.
bool CVideoStream::Locate(uint32_t f, Path path) {
    if (!open_ || f >= frameCount_ || segments_.empty()) return false;
    CFrameTable& table = shared_->table;
    FrameEntry e = table.Get(f);
    uint16_t segment = e.segment != kNoSegment ? e.segment : table.SegmentOf(f);
    if (segment >= segments_.size()) return false;
    PositionReader(segment, f, path);
    const uint32_t L = LookAheadLength(f, frameCount_);
    if (!e.Indexed()) {
        IndexFrames(table, segment, f, f + L + 1, extraCount_, BlockRead(segment));
        e = table.Get(f);
    }
    FillLast(f, e);
    table.PropagateKeyDistance(f, path == Path::Random);
    return e.Indexed();
}

// Path::Locate takes none of PositionReader's load or prefetch branches, so only a reopen and the
// block move can happen.
bool CVideoStream::LocateOnly(uint32_t f) { return Locate(f, Path::Locate); }

// The decode's outcome does not affect the result: true only means that Locate succeeded.
bool CVideoStream::FetchSequential(uint32_t f) {
    if (!Locate(f, Path::Sequential)) return false;
    DecodeSequential(f);
    StartBackgroundIndexing(f, false);
    return true;
}

bool CVideoStream::FetchRandom(uint32_t f) {
    if (!Locate(f, Path::Random)) return false;
    DecodeRandom(f);
    StartBackgroundIndexing(f, true);
    return true;
}

bool CVideoStream::FetchStep(uint32_t f, bool random) {
    // Read before Locate, so the direction reflects the reader's state after the previous frame.
    const bool backward = last_.haveRecord && reader_.Direction() == 2;
    if (!Locate(f, backward ? Path::StepBackward : Path::StepForward)) return false;
    if (random)
        DecodeRandom(f);
    else
        DecodeSequential(f);
    StartBackgroundIndexing(f, random);
    return true;
}

} // namespace corvid
