/*
 * Compresses pictures to 1920 × 960 JPEGs with one TurboJPEG compressor per thread, kept in a
 * thread_local object and reused with its own fixed output buffer. A BGRA picture already at that
 * size goes straight to tjCompress2. Any other size is first scaled and converted by libswscale
 * into padded YUV 4:2:0 planes, which then take the same compression path as planes the caller
 * passes in. The caller's poll is checked before any scaling and before compression, and a cancel
 * or card-removal result is returned unchanged.
 */
#include "playback/JpegEncoder.h"

#include <turbojpeg.h>

#include <cerrno>
#include <fstream>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace corvid {

namespace {

// Any poll result other than kCancelled or kCardRemoved counts as kDone, so callers can test the
// result against zero.
uint8_t Poll(const JpegPoll& poll) {
    if (!poll) return kDone;
    const uint8_t r = poll();
    return r == kCancelled || r == kCardRemoved ? r : kDone;
}

// The compressor of the calling thread, made once and kept for its later pictures,
// with an output buffer large enough for any 1920 × 960 picture.
class ThreadCompressor {
public:
    ~ThreadCompressor() {
        if (buffer_) tjFree(buffer_);
        if (handle_) tjDestroy(handle_);
    }
    // The handle and buffer are made on first use and then kept. tjBufSize gives the worst-case
    // size of a 4:2:0 picture at the fixed size; its error result (−1) leaves no buffer, so Ready
    // stays false.
    bool Ready() {
        if (!handle_) handle_ = tjInitCompress();
        if (handle_ && !buffer_) {
            capacity_ = tjBufSize(kJpegWidth, kJpegHeight, TJSAMP_420);
            buffer_ = capacity_ != (unsigned long)-1 ? tjAlloc(int(capacity_)) : nullptr;
        }
        return handle_ && buffer_;
    }
    tjhandle Handle() const { return handle_; }
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;

private:
    tjhandle handle_ = nullptr;
};

thread_local ThreadCompressor compressor;

// The buffer is the compressor's own and never grows.
constexpr int kFlags = TJFLAG_FASTDCT | TJFLAG_NOREALLOC;

// Copies the compressed picture out; false when the library failed.
bool Take(int result, unsigned long size, size_t sizeEstimate, std::vector<uint8_t>& out) {
    // With TJFLAG_NOREALLOC the library writes only into the fixed buffer, so a size of zero or
    // above the capacity is taken as failure.
    if (result != 0 || size == 0 || size > compressor.capacity_) return false;
    // The estimate only reserves space; assign still sets the exact size.
    out.reserve(sizeEstimate);
    out.assign(compressor.buffer_, compressor.buffer_ + size);
    return true;
}

uint8_t CompressPlanes(const uint8_t* const planes[3], const int strides[3], size_t sizeEstimate,
                       std::vector<uint8_t>& out) {
    if (!compressor.Ready()) return kJpegNothing;
    // The size starts as the buffer's capacity, which the library reads as the room it may use.
    unsigned long size = compressor.capacity_;
    // Plane strides come from the caller, so padded rows are accepted.
    const int r = tjCompressFromYUVPlanes(compressor.Handle(), const_cast<const unsigned char**>(planes), kJpegWidth,
                                          strides, kJpegHeight, TJSAMP_420, &compressor.buffer_, &size, kJpegQuality,
                                          kFlags);
    return Take(r, size, sizeEstimate, out) ? kDone : kJpegNothing;
}

} // namespace

uint8_t EncodeJpeg(const uint8_t* bgra, size_t sizeEstimate, int width, int height, std::vector<uint8_t>& out,
                   const JpegPoll& poll) {
    if (!bgra || width <= 0 || height <= 0) return kJpegNothing;
    if (width == kJpegWidth && height == kJpegHeight) {
        // The library converts BGRA to YCbCr 4:2:0 itself.
        if (const uint8_t r = Poll(poll)) return r;
        if (!compressor.Ready()) return kJpegNothing;
        unsigned long size = compressor.capacity_;
        const int r = tjCompress2(compressor.Handle(), bgra, width, width * 4, height, TJPF_BGRA, &compressor.buffer_,
                                  &size, TJSAMP_420, kJpegQuality, kFlags);
        return Take(r, size, sizeEstimate, out) ? kDone : kJpegNothing;
    }
    // Scales and converts BGRA of any size to 1920 × 960 YUV 4:2:0 in one pass.
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, kJpegWidth, kJpegHeight, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return kJpegNothing;
    int *inv = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
    // Both ranges are set to 1 (full) while the other details are kept, so the planes carry
    // full-range levels.
    if (sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &b, &c, &s) >= 0)
        sws_setColorspaceDetails(scaler, inv, 1, table, 1, b, c, s);
    if (const uint8_t r = Poll(poll)) {
        sws_freeContext(scaler);
        return r;
    }
    // A frame of the library's own padded planes: the scaler may store a little
    // beyond a row's end.
    AVFrame* yuv = av_frame_alloc();
    if (!yuv) {
        sws_freeContext(scaler);
        return kJpegNothing;
    }
    yuv->width = kJpegWidth;
    yuv->height = kJpegHeight;
    yuv->format = AV_PIX_FMT_YUV420P;
    const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * 4, 0, 0, 0};
    // The scale counts as done only when all 960 output rows were produced.
    const bool scaled = av_frame_get_buffer(yuv, 0) >= 0 &&
                        sws_scale(scaler, src, srcStride, 0, height, yuv->data, yuv->linesize) == kJpegHeight;
    // The scaler is freed before polling and compression, so every later path is rid of it.
    sws_freeContext(scaler);
    // A failed scale gives kJpegNothing without polling.
    uint8_t result = scaled ? Poll(poll) : kJpegNothing;
    if (result == kDone) {
        const uint8_t* in[3] = {yuv->data[0], yuv->data[1], yuv->data[2]};
        const int strides[3] = {yuv->linesize[0], yuv->linesize[1], yuv->linesize[2]};
        result = CompressPlanes(in, strides, sizeEstimate, out);
    }
    av_frame_free(&yuv);
    return result;
}

uint8_t EncodeJpegPlanes(const YuvPlanes& planes, size_t sizeEstimate, std::vector<uint8_t>& out,
                         const JpegPoll& poll) {
    if (planes.width != kJpegWidth || planes.height != kJpegHeight) return kJpegNothing;
    for (int i = 0; i < 3; ++i)
        if (!planes.data[i] || planes.stride[i] < (i == 0 ? kJpegWidth : kJpegWidth / 2)) return kJpegNothing;
    if (const uint8_t r = Poll(poll)) return r;
    const uint8_t* in[3] = {planes.data[0], planes.data[1], planes.data[2]};
    const int strides[3] = {planes.stride[0], planes.stride[1], planes.stride[2]};
    return CompressPlanes(in, strides, sizeEstimate, out);
}

bool EncodeJpegPlanesToFile(const YuvPlanes& planes, const std::string& fileName) {
    std::vector<uint8_t> jpeg;
    errno = 0;
    // The estimate is half a byte per pixel: 1920 × 960 / 2 = 921,600 bytes. When nothing is
    // encoded, the function returns true with errno 0.
    if (EncodeJpegPlanes(planes, size_t(kJpegWidth) * kJpegHeight / 2, jpeg) != kDone) {
        errno = 0;
        return true;
    }
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    out.close();
    // A failed open or write leaves the stream not good, which makes the result true.
    return !out.good();
}

} // namespace corvid
