// Background indexing of the video stream: the segment indexing thread, which fills
// the frame table around the current segment and reports each segment to the owner
// window, and short look-ahead threads ahead of the frame being shown.
#include "playback/VideoStream.h"

#include "card/CardDevice.h"
#include "playback/FrameTableIndex.h"

namespace corvid {

namespace {

// The number of frames after the shown one that are checked for indexing.
constexpr uint32_t kLookAhead = 22;
// Frames the indexing window covers around its target segment (about 30 seconds).
constexpr uint64_t kWindowFrames = 898;

// Positions a thread's own device on a segment's placement.
bool OpenThreadDevice(const std::string& sourcePath, bool isCard, const SegmentInfo& s, CCardDevice& device,
                      std::string& openFile) {
    // A card source opens one device over the whole source, once, and sets no backup window. A
    // file source reopens the device when the segment lies in another file, and sets the segment's
    // window every time.
    if (isCard) {
        if (device.IsOpen()) return true;
        device.isDrive = true;
        return device.Open(sourcePath);
    }
    if (!device.IsOpen() || openFile != s.filePath) {
        device.Close();
        device.isDrive = false;
        if (!device.Open(s.filePath)) return false;
        openFile = s.filePath;
    }
    device.SetBackupWindow(s.displacement, s.scrambleIndex);
    return true;
}

} // namespace

// Look-ahead threads are joined only after they set their done flag, so this never blocks on them.
// The indexer is joined only once it has cleared running.
void CVideoStream::JoinFinishedThreads() {
    for (auto it = lookAheads_.begin(); it != lookAheads_.end();) {
        if (it->done->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = lookAheads_.erase(it);
        } else {
            ++it;
        }
    }
    if (indexer_.joinable() && shared_->running.load() == 0) indexer_.join();
}

void CVideoStream::StartBackgroundIndexing(uint32_t f, bool random) {
    JoinFinishedThreads();
    CFrameTable& table = shared_->table;
    // L is the smaller of 22 and the frames left after f. For example, f five frames before the
    // end gives L = 4.
    const uint32_t L = frameCount_ - f - 1 < kLookAhead + 1 ? frameCount_ - f - 1 : kLookAhead;
    const uint16_t current = table.Get(f).segment != kNoSegment ? table.Get(f).segment : table.SegmentOf(f);
    if (current >= segments_.size()) return;

    // 1. Frames just ahead that are not indexed yet: a look-ahead thread.
    for (uint32_t k = f + 1; k <= f + L && k < frameCount_; ++k) {
        if (table.Get(k).Indexed()) continue;
        if (random && k == lastLookAheadFirst_) return;
        if (lookAheads_.empty()) {
            StartLookAhead(current, k, std::min<uint64_t>(uint64_t(f) + 2 * kLookAhead + 1, frameCount_));
            lastLookAheadFirst_ = k;
        }
        return;
    }
    // Only one indexer runs at a time.
    if (shared_->running.load() != 0) return;

    // 2. The segment indexer on the first segment around here that is not fully indexed:
    // the current one, then the next three; past the last segment it reports the end.
    const uint32_t G = uint32_t(segments_.size());
    // A target past the last segment makes the indexer post WM_INDEX_DONE. indexDonePosted lets
    // that happen only once.
    for (uint32_t t = current; t <= uint32_t(current) + 3; ++t) {
        if (t >= G) {
            bool posted;
            {
                std::lock_guard lock(shared_->mutex);
                posted = shared_->indexDonePosted;
            }
            if (!posted) {
                StartIndexer(uint16_t(t));
                return;
            }
            break;
        }
        if (!table.FullyIndexed(uint16_t(t))) {
            StartIndexer(uint16_t(t));
            return;
        }
    }
    // 3. The previous segment.
    if (current > 0 && !table.FullyIndexed(uint16_t(current - 1))) StartIndexer(uint16_t(current - 1));
}

// running is set before the thread starts, so RunIndexer's check passes and the caller sees the
// indexer as running at once. active counts the threads that signal idle when they end.
void CVideoStream::StartIndexer(uint16_t target) {
    if (indexer_.joinable()) indexer_.join();
    shared_->running = 1;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->active;
    }
    indexer_ = std::thread(&CVideoStream::RunIndexer, shared_, target);
}

void CVideoStream::StartLookAhead(uint16_t segment, uint32_t first, uint32_t last) {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->active;
    }
    LookAhead l;
    l.done = std::make_shared<std::atomic<bool>>(false);
    auto done = l.done;
    // The thread holds its own copy of the shared state and of the done flag, so both outlive the
    // stream's reference.
    l.thread = std::thread([shared = shared_, segment, first, last, done] {
        RunLookAhead(shared, segment, first, last);
        done->store(true);
    });
    lookAheads_.push_back(std::move(l));
}

void CVideoStream::RunIndexer(std::shared_ptr<Shared> shared, uint16_t target) {
    CFrameTable& table = shared->table;
    const uint32_t G = table.SegmentCount();
    const auto finish = [&] {
        shared->running = 0;
        std::lock_guard lock(shared->mutex);
        --shared->active;
        shared->idle.notify_all();
    };
    // A target past the end only records and posts the end of indexing.
    if (uint32_t(target) + 1 > G) {
        {
            std::lock_guard lock(shared->mutex);
            shared->indexDonePosted = true;
        }
        shared->Post(Message{WM_INDEX_DONE, 0, 0});
        finish();
        return;
    }
    // A cleared running flag or a stop request ends the thread before any work.
    if (shared->running.load() == 0 || shared->stop.load()) {
        finish();
        return;
    }
    const std::vector<SegmentInfo>& segs = table.Segments();
    // The window is T − 1 up to T + 3, or to the end near the last segments, extended to cover at
    // least 898 frames where they exist. For example, with G = 10, T = 4 and 150 frames per
    // segment, S = 3 and k reaches 9 at 900 frames, so segments 3..8 are indexed.
    const uint32_t T = target;
    const uint32_t S = T > 1 ? T - 1 : 0;
    const uint32_t M = G >= 2 && T < G - 2 ? T + 1 : G - 1;
    uint32_t E = G >= 2 && T < G - 2 ? T + 3 : G;
    uint64_t sum = 0;
    uint32_t k = S;
    while (k < G && sum < kWindowFrames) sum += segs[k++].frameCount;
    if (k > E) E = k;
    if (E > G) E = G;
    (void)M;  // S..M and M + 1..E − 1 are one run here: both halves are indexed in order.

    CCardDevice device;
    std::string openFile;
    // Fully indexed segments are skipped, and a segment whose device cannot be opened is also
    // skipped. A failed or stopped IndexFrames ends the run. Each completed segment is marked and
    // reported with its first frame and frame count.
    for (uint32_t s = S; s < E; ++s) {
        if (shared->stop.load() || shared->running.load() == 0) break;
        if (table.FullyIndexed(uint16_t(s))) continue;
        const SegmentInfo& seg = segs[s];
        if (!OpenThreadDevice(shared->sourcePath, shared->isCard, seg, device, openFile)) continue;
        if (!IndexFrames(table, uint16_t(s), seg.firstFrame, seg.EndFrame(), shared->extraCount,
                         RecordReaderFor(device), &shared->stop))
            break;
        table.MarkFullyIndexed(uint16_t(s));
        if (seg.frameCount != 0) shared->Post(Message{WM_INDEX_SEGMENT, seg.firstFrame, int64_t(seg.frameCount)});
    }
    device.Close();
    finish();
}

// Indexes [first, last) segment by segment, each up to that segment's end frame. The segment
// argument is only range-checked. It does not mark segments fully indexed or touch running.
void CVideoStream::RunLookAhead(std::shared_ptr<Shared> shared, uint16_t segment, uint32_t first, uint32_t last) {
    CFrameTable& table = shared->table;
    const std::vector<SegmentInfo>& segs = table.Segments();
    CCardDevice device;
    std::string openFile;
    if (segment < segs.size() && first < table.Size()) {
        uint32_t k = first;
        while (k < last && !shared->stop.load()) {
            const uint16_t s = table.SegmentOf(k);
            if (s >= segs.size()) break;
            if (!OpenThreadDevice(shared->sourcePath, shared->isCard, segs[s], device, openFile)) break;
            const uint32_t end = std::min(last, segs[s].EndFrame());
            if (!IndexFrames(table, s, k, end, shared->extraCount, RecordReaderFor(device), &shared->stop)) break;
            k = end;
        }
    }
    device.Close();
    std::lock_guard lock(shared->mutex);
    --shared->active;
    shared->idle.notify_all();
}

} // namespace corvid
