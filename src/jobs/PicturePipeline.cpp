/*
 * Runs a pool of threads that turn decoder frames, held by reference count, into JPEGs. Put adds
 * each Picture to two queues: waiting_, from which a worker picks it up, and pending_, which owns
 * it and keeps it for Take in put order. A worker renders, paints subtitles and encodes outside
 * the lock, then sets done under mutex_ and wakes everyone through the single condition variable.
 * Take blocks on the oldest pending picture, so results leave in order even when workers finish
 * out of order. Workers never touch pending_.
 */
#include "jobs/PicturePipeline.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "jobs/FrameRenderer.h"
#include "jobs/PlanesSubtitles.h"
#include "playback/JpegEncoder.h"

namespace corvid {

CPicturePipeline::CPicturePipeline(const IFrameRenderer& renderer, int workers, ISubtitlePainter* painter)
    : renderer_(renderer), painter_(painter) {
    // A zero or negative count still gets one thread, so a Take never waits on a picture no thread
    // will pick up.
    const int n = workers < 1 ? 1 : workers;
    workers_.reserve(size_t(n));
    for (int i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
}

CPicturePipeline::~CPicturePipeline() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so a worker between its predicate check and its sleep cannot miss the
        // wake-up.
        stop_ = true;
    }
    changed_.notify_all();
    // Join waits for each worker to finish the picture it is making, because a worker looks at
    // stop_ only when it goes back to wait.
    for (std::thread& t : workers_) t.join();
    // pending_ holds every picture not yet taken, including those still in waiting_, so freeing
    // through it alone releases each exactly once.
    for (Picture* p : pending_) {
        av_frame_free(&p->frame);
        delete p;
    }
}

bool CPicturePipeline::Put(const AVFrame* picture, SubtitleLines lines) {
    // Refusing while Full keeps at most one picture per worker in flight; the caller must Take
    // first.
    if (!picture || Full()) return false;
    auto p = std::make_unique<Picture>();
    p->lines = std::move(lines);
    p->frame = av_frame_alloc();
    // The frame shares the decoder's buffers by reference. On failure the frame is freed and p
    // drops with its lines, so nothing is queued.
    if (!p->frame || av_frame_ref(p->frame, picture) < 0) {
        av_frame_free(&p->frame);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(p.get());
        // From here pending_ owns the picture; waiting_ holds the same pointer only as a work
        // item.
        waiting_.push_back(p.release());
    }
    changed_.notify_all();
    return true;
}

uint8_t CPicturePipeline::Take(std::vector<uint8_t>& jpeg) {
    jpeg.clear();
    // With nothing put in, returns kFailed at once instead of waiting forever.
    if (pending_.empty()) return kFailed;
    Picture* p = pending_.front();
    {
        std::unique_lock lock(mutex_);
        // Only the oldest is awaited; later pictures that finish first stay in pending_ until
        // their turn.
        changed_.wait(lock, [p] { return p->done; });
        pending_.pop_front();
    }
    const uint8_t status = p->status;
    // The swap hands the bytes over without copying; on any other status jpeg stays empty from the
    // clear above.
    if (status == kDone) jpeg.swap(p->jpeg);
    av_frame_free(&p->frame);
    delete p;
    return status;
}

void CPicturePipeline::Work() {
    std::vector<uint8_t> view;   // this worker's 4:2:0 view, kept for its next picture
    for (;;) {
        Picture* p = nullptr;
        {
            std::unique_lock lock(mutex_);
            // Stop wins over queued work: pictures still waiting are never made and are left for
            // the destructor to free.
            changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
            if (stop_) return;
            p = waiting_.front();
            waiting_.pop_front();
        }
        // Made outside the lock so workers run concurrently; only this worker touches p until done
        // is set.
        Make(*p, view);
        {
            std::lock_guard lock(mutex_);
            p->done = true;
        }
        // notify_all because Take and idle workers share one condition variable, and a single
        // notify could wake a worker instead of the waiting Take.
        changed_.notify_all();
    }
}

void CPicturePipeline::Make(Picture& picture, std::vector<uint8_t>& view) {
    const AVFrame* f = picture.frame;
    const YuvPlanes in{{f->data[0], f->data[1], f->data[2]},
                       {f->linesize[0], f->linesize[1], f->linesize[2]},
                       f->width,
                       f->height};
    constexpr size_t kLuma = size_t(kJpegWidth) * kJpegHeight;
    // Chroma sizes round up, so an odd size such as 641 × 481 would give 321 × 241 chroma planes.
    constexpr int kChromaWidth = (kJpegWidth + 1) / 2, kChromaHeight = (kJpegHeight + 1) / 2;
    constexpr size_t kChroma = size_t(kChromaWidth) * kChromaHeight;
    // After the first picture the buffer is already this size, so later pictures reuse its memory.
    view.resize(kLuma + 2 * kChroma);
    const YuvPlanesOut out{{view.data(), view.data() + kLuma, view.data() + kLuma + kChroma},
                           {kJpegWidth, kChromaWidth, kChromaWidth}};
    picture.status = renderer_.RenderPlanesInto(in, kJpegWidth, kJpegHeight, out);
    if (picture.status != kDone) return;
    if (painter_ && !picture.lines.texts.empty()) {
        // The workers take turns at the painter, which keeps its glyphs.
        const std::lock_guard lock(painting_);
        // subtitleRows_ is shared scratch, so it is used only inside the painting_ lock as well.
        PaintSubtitlesOnPlanes(*painter_, picture.lines, out, kJpegWidth, kJpegHeight, subtitleRows_);
    }
    const YuvPlanes planes{{out.data[0], out.data[1], out.data[2]},
                           {out.stride[0], out.stride[1], out.stride[2]},
                           kJpegWidth,
                           kJpegHeight};
    // Any encoder result other than kDone becomes kFailed, so Take reports the renderer's status
    // or kFailed.
    picture.status = EncodeJpegPlanes(planes, kLuma / 2, picture.jpeg) == kDone ? kDone : kFailed;
}

} // namespace corvid
