/*
 * Keeps a per-frame table of entries plus segment descriptions and per-segment indexed flags, all
 * behind one mutex. Reset sizes the table, Set and SetSegment fill it, and PropagateKeyDistance
 * derives missing key distances from neighbouring frames.
 */
#include "playback/FrameTable.h"

namespace corvid {

// Linear search of a fixed code table; an unknown code returns false and leaves width and height
// unchanged.
bool PictureSizeForCode(uint8_t code, uint32_t& width, uint32_t& height) {
    struct Size { uint8_t code; uint32_t w, h; };
    static constexpr Size kSizes[] = {
        {1, 320, 120},    {2, 320, 240},    {3, 640, 240},     {4, 640, 480},    {5, 720, 240},
        {6, 720, 480},    {7, 1280, 720},   {8, 1280, 960},    {9, 1440, 1080},  {10, 1920, 1080},
        {11, 2560, 1080}, {19, 1280, 640},  {20, 2048, 1024},  {21, 2560, 1280},
    };
    for (const Size& s : kSizes)
        if (s.code == code) {
            width = s.w;
            height = s.h;
            return true;
        }
    return false;
}

void CFrameTable::Reset(uint32_t frameCount) {
    std::lock_guard lock(mutex_);
    // Every entry starts as a default FrameEntry.
    entries_.assign(frameCount, FrameEntry{});
}

void CFrameTable::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    // Frees the table's memory as well as emptying it.
    entries_.shrink_to_fit();
    segments_.clear();
    indexed_.clear();
}

uint32_t CFrameTable::Size() const {
    std::lock_guard lock(mutex_);
    return uint32_t(entries_.size());
}

FrameEntry CFrameTable::Get(uint32_t f) const {
    std::lock_guard lock(mutex_);
    // Out-of-range frames read as a default entry; Set ignores them.
    return f < entries_.size() ? entries_[f] : FrameEntry{};
}

void CFrameTable::Set(uint32_t f, const FrameEntry& entry) {
    std::lock_guard lock(mutex_);
    if (f < entries_.size()) entries_[f] = entry;
}

void CFrameTable::SetSegment(uint32_t first, uint32_t count, uint16_t segment) {
    std::lock_guard lock(mutex_);
    // Counted in 64 bits so first + count cannot wrap: first = 4294967290 and count = 10 would
    // wrap to 4 in 32 bits.
    for (uint64_t f = first; f < uint64_t(first) + count && f < entries_.size(); ++f) entries_[f].segment = segment;
}

void CFrameTable::SetSegments(std::vector<SegmentInfo> segments) {
    std::lock_guard lock(mutex_);
    segments_ = std::move(segments);
    // New segments start with every indexed flag cleared, one flag per segment.
    indexed_.assign(segments_.size(), 0);
}

bool CFrameTable::FullyIndexed(uint16_t segment) const {
    std::lock_guard lock(mutex_);
    return segment < indexed_.size() && indexed_[segment] != 0;
}

void CFrameTable::MarkFullyIndexed(uint16_t segment) {
    std::lock_guard lock(mutex_);
    if (segment < indexed_.size()) indexed_[segment] = 1;
}

uint16_t CFrameTable::SegmentOf(uint32_t f) const {
    for (size_t i = 0; i < segments_.size(); ++i)
        if (f >= segments_[i].firstFrame && f < segments_[i].EndFrame()) return uint16_t(i);
    return kNoSegment;
}

void CFrameTable::PropagateKeyDistance(uint32_t f, bool forward) {
    std::lock_guard lock(mutex_);
    if (f >= entries_.size()) return;
    FrameEntry& e = entries_[f];
    // A frame with no picture and no known distance takes the nearest known distance within 59
    // frames back, plus the gap: a distance of 5 three frames back gives 8. Results that would
    // reach kUnknownKeyDistance are not stored.
    if (e.keyDistance == kUnknownKeyDistance && e.pictureSize == kFrameNoPicture) {
        for (uint32_t back = 1; back <= 59 && back <= f; ++back) {
            const FrameEntry& p = entries_[f - back];
            if (p.keyDistance != kUnknownKeyDistance) {
                if (uint32_t(p.keyDistance) + back < kUnknownKeyDistance) e.keyDistance = uint16_t(p.keyDistance + back);
                break;
            }
        }
    }
    if (!forward) return;
    // Walks up to 60 frames forward; each unknown frame with a picture takes its predecessor's
    // distance plus 1, so a distance of 2 at f gives 3 at f + 1 and 4 at f + 2. The chain stops
    // gaining at a frame whose predecessor is still unknown.
    for (uint64_t g = uint64_t(f) + 1; g <= uint64_t(f) + 60 && g < entries_.size(); ++g) {
        FrameEntry& n = entries_[g];
        const FrameEntry& p = entries_[g - 1];
        if (n.keyDistance != kUnknownKeyDistance || !n.HasPicture()) continue;
        if (p.keyDistance != kUnknownKeyDistance && p.keyDistance + 1 < kUnknownKeyDistance)
            n.keyDistance = uint16_t(p.keyDistance + 1);
    }
}

} // namespace corvid
