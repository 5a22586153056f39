/*
 * One background thread makes the view and JPEG of a single copied picture at a time. Start copies
 * the planes tightly packed into copy_, points picture_ at them and flags work_. Run renders,
 * encodes from the renderer's output planes, and sets status_ and done_. Wait blocks for done_ and
 * hands the JPEG over. busy_ is touched only by the caller's thread; work_, done_, status_ and
 * stop_ are handed across under mutex_.
 */
#include "jobs/PictureWorker.h"

#include <cstring>

#include "jobs/FrameRenderer.h"
#include "playback/JpegEncoder.h"

namespace corvid {

CPictureWorker::CPictureWorker(IFrameRenderer& renderer) : renderer_(renderer), thread_([this] { Run(); }) {}

CPictureWorker::~CPictureWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CPictureWorker::Start(const YuvPlanes& picture) {
    std::vector<uint8_t> ignored;
    // Waiting first keeps the thread from reading copy_ while it is rewritten; the previous
    // picture's JPEG is thrown away.
    if (busy_) Wait(ignored);
    // Chroma rounds up: a 721 × 481 picture copies 721 × 481 luma and two 361 × 241 chroma planes.
    const int chromaWidth = (picture.width + 1) / 2, chromaHeight = (picture.height + 1) / 2;
    const size_t luma = size_t(picture.width) * size_t(picture.height);
    const size_t chroma = size_t(chromaWidth) * size_t(chromaHeight);
    copy_.resize(luma + 2 * chroma);
    uint8_t* planes[3] = {copy_.data(), copy_.data() + luma, copy_.data() + luma + chroma};
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? picture.width : chromaWidth, h = p == 0 ? picture.height : chromaHeight;
        for (int y = 0; y < h; ++y)
            std::memcpy(planes[p] + size_t(y) * size_t(w), picture.data[p] + size_t(y) * size_t(picture.stride[p]),
                        size_t(w));
        picture_.data[p] = planes[p];
        // The stride becomes the width because copy_ has no row padding, unlike the decoder's
        // planes.
        picture_.stride[p] = w;
    }
    picture_.width = picture.width;
    picture_.height = picture.height;
    {
        std::lock_guard lock(mutex_);
        work_ = true;
        // done_ is cleared together with work_, so a Wait after this Start cannot return the
        // previous result.
        done_ = false;
    }
    busy_ = true;
    changed_.notify_all();
}

uint8_t CPictureWorker::Wait(std::vector<uint8_t>& jpeg) {
    // Nothing started: kFailed, and jpeg is left untouched.
    if (!busy_) return kFailed;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    busy_ = false;
    jpeg.swap(jpeg_);
    // After the swap jpeg_ holds the caller's old bytes, which are dropped so the next Run starts
    // empty.
    jpeg_.clear();
    return status_;
}

void CPictureWorker::Run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return work_ || stop_; });
            if (stop_) return;
            // Cleared at pickup, so one Start makes exactly one picture.
            work_ = false;
        }
        // No checkpoint here: the job's thread looks at its messages between pictures.
        uint8_t status = renderer_.RenderPlanes(picture_, kJpegWidth, kJpegHeight, {});
        jpeg_.clear();
        if (status == kDone)
            status = EncodeJpegPlanes(renderer_.ExportPlanes(), size_t(kJpegWidth) * kJpegHeight / 2, jpeg_) == kDone
                         ? kDone
                         : kFailed;
        {
            std::lock_guard lock(mutex_);
            status_ = status;
            done_ = true;
        }
        changed_.notify_all();
    }
}

} // namespace corvid
