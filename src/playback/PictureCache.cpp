/*
 * Keeps picture references in a deque in insertion order, along with the sum of their buffer
 * sizes, and frees the oldest entries whenever the sum exceeds the limit. Put, SetLimit, Clear and
 * Drop keep bytes_ equal to the sizes of the entries held.
 */
#include "playback/PictureCache.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace corvid {

namespace {

// Sums every referenced buffer, so all planes, with their padding, are counted.
size_t BytesOf(const AVFrame* picture) {
    size_t bytes = 0;
    for (const AVBufferRef* buffer : picture->buf)
        if (buffer) bytes += buffer->size;
    return bytes;
}

} // namespace

CPictureCache::~CPictureCache() { Clear(); }

void CPictureCache::Put(uint32_t frame, const AVFrame* picture) {
    // A limit of 0 keeps nothing.
    if (!picture || !picture->buf[0] || limit_ == 0) return;
    // An entry of the same frame is dropped first, so each frame appears once and the new picture
    // counts as newest.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->frame == frame) {
            Drop(it);
            break;
        }
    AVFrame* kept = av_frame_alloc();
    if (!kept) return;
    if (av_frame_ref(kept, picture) != 0) {
        av_frame_free(&kept);
        return;
    }
    const size_t bytes = BytesOf(kept);
    entries_.push_back({frame, kept, bytes});
    bytes_ += bytes;
    // A picture larger than the limit on its own is dropped again here, along with every older
    // entry.
    Trim();
}

const AVFrame* CPictureCache::Find(uint32_t frame) const {
    for (const Entry& e : entries_)
        if (e.frame == frame) return e.picture;
    return nullptr;
}

void CPictureCache::Clear() {
    for (Entry& e : entries_) av_frame_free(&e.picture);
    entries_.clear();
    bytes_ = 0;
}

void CPictureCache::SetLimit(size_t bytes) {
    limit_ = bytes;
    Trim();
}

void CPictureCache::Drop(std::deque<Entry>::iterator it) {
    bytes_ -= it->bytes;
    av_frame_free(&it->picture);
    entries_.erase(it);
}

void CPictureCache::Trim() {
    while (!entries_.empty() && bytes_ > limit_) Drop(entries_.begin());
}

} // namespace corvid
