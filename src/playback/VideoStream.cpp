/*
 * Opens a recorded stream from its segment list, builds a shared frame table and a list of trigger
 * points from the segments' records, and manages the background threads that share that state.
 * Open copies segment positions from the entry without reading anything; BuildFrameTable then
 * walks the segments from last to first through a sector reader, collecting the first position
 * fix, trigger points and the picture size before reopening the decoder. The Shared block, held
 * through a shared pointer, carries the message owner, stop flag, active-thread count and the
 * table. Its threads must be stopped before its fields are reset, and Close tears down the reader,
 * decoder, buffers and table.
 */
#include "playback/VideoStream.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

#include "record/Position.h"

namespace corvid {

// Packs the end record into one word: triggerHigh from bit 8, kind at bit 6, triggerLow in the low
// bits; e.g. K = 1, L = 3, H = 0, E = 0 gives word 0x43 and triggers 0x03. Bits above 15 are
// dropped by the casts.
EventFlags EventFlagsOf(const CIndexRecord& end) {
    EventFlags f;
    const uint32_t K = end.kind.Get();
    const uint32_t L = end.info.triggerLow.Get();
    const uint32_t H = end.info.triggerHigh.Get();
    const uint32_t E = end.info.eventKind.Get();
    const uint32_t P = end.info.b54.Get();
    uint32_t word = (H << 8) | (K << 6) | L;
    uint32_t triggers = (H << 8) | L;
    if (E & 0x04) {
        word |= 0x10;
        triggers |= 0x10;
    }
    if ((E & 0x20) && H == 1) {
        word |= 0x800 | (P << 12);
        triggers |= 0x800 | (P << 12);
    }
    f.word = uint16_t(word);
    f.segmentKind = uint8_t(K);
    // Keeps only bits 6 and 7, i.e. the low two bits of the kind; K = 1 gives phase 0x40.
    f.phase = uint16_t((K << 6) & 0xC0);
    f.triggers = uint16_t(triggers);
    return f;
}

// Posting under the mutex means that once StopThreads or Close has cleared owner, no later message
// reaches it.
void CVideoStream::Shared::Post(const Message& m) {
    std::lock_guard lock(mutex);
    if (owner) owner->Post(m);
}

// The recorder writes each picture in two slices: two slice threads decode them side
// by side (one picture still comes out for every access unit, so stepping waits for
// nothing), for about the same CPU time. Frame threads would hold pictures back.
CVideoStream::CVideoStream() : shared_(std::make_shared<Shared>()) { SetDecoderThreads(2); }

// The bounded stop waits at most 5 s, so destruction does not hang on a thread stuck in a read.
CVideoStream::~CVideoStream() {
    StopThreads(true);
    Close();
}

// Returns false with no segments, or when poll returns 2 or 4. At most kNoSegment segments are
// kept, since that value marks no open segment. With startSector 100 and extraCount_ 2,
// firstRecordSector is 103; extraCount_ comes from the first segment alone. frameCount_ falls back
// to the largest segment end frame.
bool CVideoStream::Open(const CKVRecList& entry, const StreamPoll& poll) {
    Close();
    path_ = entry.sourcePath;
    isCard_ = entry.isCard != 0;
    scrambleIndex_ = entry.scrambleIndex;
    framesPerSecond_ = entry.intervalValue;
    intervalCode_ = entry.intervalUnit;
    frameCount_ = entry.totalFrames;
    segments_.clear();
    const size_t count = entry.segments.size();
    if (count == 0) return false;
    extraCount_ = entry.segments[0].endRecord.extraRecordCount.Get();
    uint32_t frames = 0;
    for (size_t i = 0; i < count && i < kNoSegment; ++i) {
        if (poll) {
            const uint8_t r = poll();
            if (r == 2 || r == 4) {
                segments_.clear();
                return false;
            }
        }
        const CKVAreaDat& a = entry.segments[i];
        SegmentInfo s;
        s.firstFrame = a.firstFrame;
        s.frameCount = a.frameCount;
        s.startSector = a.StartSector();
        s.endSector = a.EndSector();
        s.firstRecordSector = s.startSector + extraCount_ + 1;
        s.filePath = isCard_ ? std::string() : a.filePath;
        s.displacement = isCard_ ? 0 : a.displacement;
        s.scrambleIndex = a.scrambleIndex;
        s.endRecord = a.endRecord;
        s.startRecord = a.startRecord;
        frames = std::max(frames, s.EndFrame());
        segments_.push_back(std::move(s));
    }
    if (frameCount_ == 0) frameCount_ = frames;
    open_ = true;
    return true;
}

// Card streams keep one drive reader on path_ for every segment; file streams reopen only when the
// segment's file differs, and set the backup window on each call.
bool CVideoStream::OpenReaderOn(const SegmentInfo& s) {
    if (isCard_) {
        if (!reader_.IsOpen()) {
            reader_.isDrive = true;
            if (!reader_.Open(path_)) return false;
        }
        openFile_.clear();
        return true;
    }
    if (!reader_.IsOpen() || openFile_ != s.filePath) {
        reader_.Close();
        reader_.isDrive = false;
        if (!reader_.Open(s.filePath)) return false;
        openFile_ = s.filePath;
    }
    reader_.SetBackupWindow(s.displacement, s.scrambleIndex);
    return true;
}

RecordReadFn CVideoStream::BlockRead(uint16_t segment) {
    // Reads two 512-byte sectors from byte sector * 512 (sector 10 starts at byte 5120); when that
    // fails, only the first sector is read and the rest stays zero.
    return [this, segment](uint32_t sector, std::array<uint8_t, 1024>& out) {
        out.fill(0);
        const uint64_t at = uint64_t(sector) * 512;
        if (reader_.ReadSectorsInBlock(out, segment, at, 2)) return true;
        return reader_.ReadSectorsInBlock(std::span<uint8_t>(out).first(512), segment, at, 1);
    };
}

// Returns 1 on success and 0 on failure or cancel. Segments are walked from last to first, so the
// position fix kept is that of the earliest segment whose first record has a nonzero one.
uint8_t CVideoStream::BuildFrameTable(IMessageTarget* owner, const StreamPoll& poll) {
    if (!open_) return 0;
    StopThreads(false);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->owner = owner;
        shared_->indexDonePosted = false;
    }
    shared_->stop = false;
    shared_->sourcePath = path_;
    shared_->isCard = isCard_;
    shared_->extraCount = extraCount_;
    shared_->table.Clear();
    shared_->table.Reset(frameCount_);
    shared_->table.SetSegments(segments_);
    triggers_.clear();
    firstGpsFound_ = false;
    firstLatitude_ = firstLongitude_ = 0;
    openSegment_ = kNoSegment;

    auto cancelled = [&] {
        if (!poll) return false;
        const uint8_t r = poll();
        return r == 2 || r == 4;
    };

    for (size_t i = segments_.size(); i-- > 0;) {
        const SegmentInfo& s = segments_[i];
        if (cancelled()) return 0;
        if (!OpenReaderOn(s)) return 0;
        const RecordReadFn read = BlockRead(uint16_t(i));
        shared_->table.SetSegment(s.firstFrame, s.frameCount, uint16_t(i));
        CFrameRecord first;
        if (ReadPictureRecord(read, s.firstRecordSector, first)) {
            const int32_t lat = int32_t(first.info.latitude.Get());
            const int32_t lon = int32_t(first.info.longitude.Get());
            if (lat != 0 || lon != 0) {
                const Wgs84Position p = TokyoToWgs84(lat, lon);
                firstLatitude_ = p.latitude;
                firstLongitude_ = p.longitude;
                firstGpsFound_ = true;
            }
        }
        // The end record and the trailing event records before it, newest first, each
        // put in front: the points end up oldest first.
        for (uint32_t j = 0; j <= extraCount_; ++j) {
            // Skips offsets past sector 0 instead of wrapping the unsigned subtraction.
            if (s.endSector < j) continue;
            std::array<uint8_t, 1024> buf{};
            if (!read(s.endSector - j, buf)) continue;
            CIndexRecord rec;
            rec.Parse(std::span<const uint8_t>(buf).first(kChainedRecordSize));
            if (!rec.IsEndTag()) continue;
            const uint8_t kind = rec.info.eventKind.Get();
            // Each record whose event kind has a bit of 0x65 becomes a point stamped with its
            // segment's first frame.
            if ((kind & 0x65) == 0) continue;
            StreamTriggerPoint t;
            t.time = rec.info.dateTime.ToTime();
            t.frame = s.firstFrame;
            t.word = uint16_t(rec.info.TriggerBits() | ((kind & 0x04) ? 0x10 : 0));
            triggers_.insert(triggers_.begin(), t);
        }
    }
    if (!OpenReaderOn(segments_.front())) return 0;
    CFrameRecord first;
    uint8_t code = 0;
    if (ReadPictureRecord(BlockRead(0), segments_.front().firstRecordSector, first))
        code = first.info.resolution.Get();
    // When the first picture record's code (0 if it could not be read) gives no size, the first
    // segment's start record code is tried.
    if (!PictureSizeForCode(code, width_, height_))
        PictureSizeForCode(segments_.front().startRecord.resolution.Get(), width_, height_);
    hasSound_ = segments_.back().startRecord.settings.audio.Get() == 1 ? 1 : 0;

    night_ = false;
    if (!ReopenDecoder()) return 0;
    // Reset after ReopenDecoder so the next read opens its segment afresh.
    openSegment_ = kNoSegment;
    return 1;
}

// Bounded waits 5 s for the threads to go idle. If they do not, owner is cleared under the lock,
// the threads are detached and shared_ replaced. lastLookAheadFirst_ is set back to 0xFFFFFFFF.
void CVideoStream::StopThreads(bool bounded) {
    shared_->running = 0;
    shared_->stop = true;
    bool idle = true;
    {
        std::unique_lock lock(shared_->mutex);
        if (bounded)
            idle = shared_->idle.wait_for(lock, std::chrono::milliseconds(5000), [&] { return shared_->active == 0; });
        else
            shared_->idle.wait(lock, [&] { return shared_->active == 0; });
        // Nothing is posted once the stream lets go.
        if (!idle) shared_->owner = nullptr;
    }
    if (idle) {
        if (indexer_.joinable()) indexer_.join();
        for (LookAhead& l : lookAheads_)
            if (l.thread.joinable()) l.thread.join();
    } else {
        // A thread stuck in a read keeps the old shared state alive on its own; the
        // stream goes on with a fresh one.
        if (indexer_.joinable()) indexer_.detach();
        for (LookAhead& l : lookAheads_)
            if (l.thread.joinable()) l.thread.detach();
        shared_ = std::make_shared<Shared>();
    }
    lookAheads_.clear();
    lastLookAheadFirst_ = 0xFFFFFFFF;
}

// Unlike StopThreads this sets no stop flag and waits without bound, letting the background work
// finish.
void CVideoStream::WaitForBackground() {
    {
        std::unique_lock lock(shared_->mutex);
        shared_->idle.wait(lock, [&] { return shared_->active == 0; });
    }
    if (indexer_.joinable()) indexer_.join();
    for (LookAhead& l : lookAheads_)
        if (l.thread.joinable()) l.thread.join();
    lookAheads_.clear();
}

void CVideoStream::Close() {
    StopThreads(false);
    // Threads are stopped and prefetches awaited before the reader closes beneath them.
    reader_.WaitForPrefetches();
    reader_.Close();
    openSegment_ = kNoSegment;
    openFile_.clear();
    shared_->table.Clear();
    segments_.clear();
    triggers_.clear();
    decoder_.Close();
    kept_.Clear();
    decoderAt_ = shownAt_ = kNoFrame;
    inRun_ = false;
    filter_.Release();
    if (filtered_) av_frame_free(&filtered_);
    if (planes_) av_frame_free(&planes_);
    output_.clear();
    output_.shrink_to_fit();
    outputBytes_ = 0;
    decodedWidth_ = decodedHeight_ = 0;
    night_ = false;
    last_ = LastFrameValues{};
    open_ = false;
    frameCount_ = 0;
    width_ = height_ = 0;
    hasSound_ = 0;
    firstGpsFound_ = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->owner = nullptr;
    }
}

} // namespace corvid
