/*
 * Converts decoded 4:2:0 pictures to packed BGR24 of the same size with a cached libswscale
 * context, rebuilt by sws_getCachedContext when the size changes and freed with the converter.
 */
#include "playback/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace corvid {

CPictureConverter::~CPictureConverter() {
    if (scaler_) sws_freeContext(scaler_);
}

bool CPictureConverter::ToBgr24(const AVFrame* picture, std::vector<uint8_t>& out) {
    if (!picture || picture->width <= 0 || picture->height <= 0) return false;
    // Only yuv420p and yuvj420p are accepted; both are read as the same planes.
    if (picture->format != AV_PIX_FMT_YUV420P && picture->format != AV_PIX_FMT_YUVJ420P) return false;
    const int w = picture->width, h = picture->height;
    // The recorder's pictures are full range whatever the stream says: take the planes
    // as yuv420p with full-range levels.
    scaler_ = sws_getCachedContext(scaler_, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    int *inv = nullptr, *table = nullptr;
    // The ranges are forced to full only when the source range is not full already, keeping the
    // other details as the context had them.
    if (sws_getColorspaceDetails(scaler_, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0 && srcRange != 1) {
        sws_setColorspaceDetails(scaler_, inv, 1, table, 1, brightness, contrast, saturation);
    }
    // Rows are packed: a 1920 × 960 picture needs 5,760 bytes per row and 5,529,600 bytes in all.
    const size_t bytes = size_t(w) * size_t(h) * 3;
    // The buffer is reallocated and zeroed only when the size changes.
    if (out.size() != bytes) out.assign(bytes, 0);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 3, 0, 0, 0};
    // Success means every source row was converted.
    return sws_scale(scaler_, picture->data, picture->linesize, 0, h, dst, dstStride) == h;
}

} // namespace corvid
