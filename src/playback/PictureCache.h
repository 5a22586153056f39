// The pictures a random access decoded on its way from the key picture to the frame
// it wanted, kept by frame number, so that stepping back within a key interval is a
// lookup rather than a decode of the run again. Each entry is a reference to the
// decoder's own frame (no copy). Bounded by memory: the oldest entry leaves first,
// which keeps the pictures nearest below the last frame wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

extern "C" {
struct AVFrame;
}

namespace corvid {

// About 19 pictures of 2560 × 1280.
inline constexpr size_t kPictureCacheBytes = size_t(96) << 20;

class CPictureCache {
public:
    explicit CPictureCache(size_t limitBytes = kPictureCacheBytes) : limit_(limitBytes) {}
    ~CPictureCache();
    CPictureCache(const CPictureCache&) = delete;
    CPictureCache& operator=(const CPictureCache&) = delete;

    // Keeps a reference to `picture` as frame `frame` (replacing an older one of
    // that frame), then drops the oldest entries beyond the limit.
    void Put(uint32_t frame, const AVFrame* picture);
    // The kept picture of the frame, or null.
    const AVFrame* Find(uint32_t frame) const;
    void Clear();
    void SetLimit(size_t bytes);
    size_t Count() const { return entries_.size(); }
    size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        uint32_t frame;
        AVFrame* picture;
        size_t bytes;
    };
    void Drop(std::deque<Entry>::iterator it);
    void Trim();

    std::deque<Entry> entries_;   // oldest first
    size_t bytes_ = 0;
    size_t limit_;
};

} // namespace corvid
