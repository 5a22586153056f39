/*
 * Builds unchanging shared pictures either by taking a new reference on a decoded 4:2:0 frame or
 * by copying BGR24 rows, so the pixels live in exactly one of frame_ and bgr_. Planes hands out
 * pointers into the referenced frame, and ToBgr copies the stored rows or converts the planes
 * through a new converter on each call.
 */
#include "playback/PlaybackPicture.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "playback/PictureConverter.h"

namespace corvid {

std::shared_ptr<const CPlaybackPicture> CPlaybackPicture::FromFrame(const AVFrame* frame) {
    // Both YUV420P and YUVJ420P are taken, and all three plane pointers must be set.
    if (!frame || (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) ||
        frame->width < 2 || frame->height < 2 || !frame->data[0] || !frame->data[1] || !frame->data[2])
        return nullptr;
    std::shared_ptr<CPlaybackPicture> p(new CPlaybackPicture);
    p->frame_ = av_frame_alloc();
    // On a failed allocation or reference the half-made picture is dropped, and its destructor
    // frees any frame already allocated.
    if (!p->frame_ || av_frame_ref(p->frame_, frame) != 0) return nullptr;
    p->width_ = frame->width;
    p->height_ = frame->height;
    return p;
}

std::shared_ptr<const CPlaybackPicture> CPlaybackPicture::FromBgr(const uint8_t* bgr, int width, int height) {
    if (!bgr || width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<CPlaybackPicture> p(new CPlaybackPicture);
    p->bgr_.assign(bgr, bgr + size_t(width) * size_t(height) * 3);
    p->width_ = width;
    p->height_ = height;
    return p;
}

CPlaybackPicture::~CPlaybackPicture() {
    if (frame_) av_frame_free(&frame_);
}

YuvPlanes CPlaybackPicture::Planes() const {
    YuvPlanes out;
    if (!frame_) return out;
    for (int p = 0; p < 3; ++p) {
        out.data[p] = frame_->data[p];
        out.stride[p] = frame_->linesize[p];
    }
    out.width = width_;
    out.height = height_;
    return out;
}

bool CPlaybackPicture::ToBgr(std::vector<uint8_t>& out) const {
    if (!frame_) {
        out = bgr_;
        return !bgr_.empty();
    }
    CPictureConverter converter;
    return converter.ToBgr24(frame_, out);
}

} // namespace corvid
