// A decoded picture as it travels from the player to the window: shared, and never
// changed once made. Pictures of event and continuous recordings stay the decoder's
// own YUV 4:2:0 planes (a reference to the decoded frame: no conversion, no copy);
// the window samples its view straight from them. History pictures are BGR24.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "playback/YuvPlanes.h"

extern "C" {
struct AVFrame;
}

namespace corvid {

class CPlaybackPicture {
public:
    // A new reference to a decoded 4:2:0 frame; null when the frame is not one.
    static std::shared_ptr<const CPlaybackPicture> FromFrame(const AVFrame* frame);
    // A copy of a top-down BGR24 picture (rows of width × 3 bytes); null when empty.
    static std::shared_ptr<const CPlaybackPicture> FromBgr(const uint8_t* bgr, int width, int height);

    ~CPlaybackPicture();
    CPlaybackPicture(const CPlaybackPicture&) = delete;
    CPlaybackPicture& operator=(const CPlaybackPicture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasPlanes() const { return frame_ != nullptr; }
    // The planes (HasPlanes()), valid as long as this picture lives.
    YuvPlanes Planes() const;
    // The BGR24 rows of a history picture (empty for planes).
    const std::vector<uint8_t>& Bgr() const { return bgr_; }
    // The picture as top-down BGR24, converted from the planes exactly as the
    // session's bitmap would hold it. False when it cannot be converted.
    bool ToBgr(std::vector<uint8_t>& out) const;

private:
    CPlaybackPicture() = default;

    AVFrame* frame_ = nullptr;
    std::vector<uint8_t> bgr_;
    int width_ = 0, height_ = 0;
};

using SharedPicture = std::shared_ptr<const CPlaybackPicture>;

} // namespace corvid
