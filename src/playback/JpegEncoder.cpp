#include "playback/JpegEncoder.h"

#include <cerrno>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace corvid {

namespace {

struct EncodeParts {
    SwsContext* scaler = nullptr;
    AVFrame* yuv = nullptr;
    AVPacket* packet = nullptr;
    ~EncodeParts() {
        if (scaler) sws_freeContext(scaler);
        if (yuv) av_frame_free(&yuv);
        if (packet) av_packet_free(&packet);
    }
};

uint8_t Poll(const JpegPoll& poll) {
    if (!poll) return kDone;
    const uint8_t r = poll();
    return r == kCancelled || r == kCardRemoved ? r : kDone;
}

// The MJPEG encoder of the calling thread, opened once and kept for its later
// pictures (every picture is coded on its own, so one context serves a whole
// export); opening it for every picture cost more than coding some pictures.
class ThreadEncoder {
public:
    ~ThreadEncoder() { Close(); }
    AVCodecContext* Get() {
        if (!context_ && !Open()) Close();
        return context_;
    }
    int64_t NextPts() { return ++pts_; }
    void Close() {
        if (context_) avcodec_free_context(&context_);
    }

private:
    bool Open() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        if (!codec) return false;
        context_ = avcodec_alloc_context3(codec);
        if (!context_) return false;
        context_->width = kJpegWidth;
        context_->height = kJpegHeight;
        context_->pix_fmt = AV_PIX_FMT_YUVJ420P;
        context_->codec_type = AVMEDIA_TYPE_VIDEO;
        context_->time_base = AVRational{1, 10};
        context_->color_range = AVCOL_RANGE_JPEG;
        context_->flags |= AV_CODEC_FLAG_QSCALE;
        // Two slices coded side by side (restart markers between them).
        context_->thread_count = 2;
        context_->thread_type = FF_THREAD_SLICE;
        if (avcodec_open2(context_, codec, nullptr) < 0) return false;
        // Fixed quality from the quantiser range the library leaves after opening.
        // lmin and lmax are the encoder's own options in this library version.
        const int lmin = context_->qmin * FF_QP2LAMBDA, lmax = context_->qmax * FF_QP2LAMBDA;
        av_opt_set_int(context_, "lmin", lmin, AV_OPT_SEARCH_CHILDREN);
        av_opt_set_int(context_, "lmax", lmax, AV_OPT_SEARCH_CHILDREN);
        context_->mb_lmin = lmin;
        context_->mb_lmax = lmax;
        context_->global_quality = context_->qmax * FF_QP2LAMBDA;
        return true;
    }
    AVCodecContext* context_ = nullptr;
    int64_t pts_ = 0;
};

thread_local ThreadEncoder threadEncoder;

// Encodes a 1920 x 960 full-range YUV 4:2:0 frame at the fixed quality.
uint8_t EncodeFrame(EncodeParts& p, AVFrame* yuv, size_t sizeEstimate, std::vector<uint8_t>& out,
                    const JpegPoll& poll) {
    AVCodecContext* context = threadEncoder.Get();
    if (!context) return kJpegNothing;
    yuv->pts = threadEncoder.NextPts();
    yuv->quality = context->global_quality;

    if (const uint8_t r = Poll(poll)) return r;

    // One picture in, its packet out; anything else leaves the encoder in an
    // unknown state, so it is opened afresh next time.
    if (avcodec_send_frame(context, yuv) < 0 || avcodec_receive_packet(context, p.packet) < 0 ||
        p.packet->size <= 0) {
        threadEncoder.Close();
        return kJpegNothing;
    }
    out.reserve(sizeEstimate);
    out.assign(p.packet->data, p.packet->data + p.packet->size);
    av_packet_unref(p.packet);
    return kDone;
}

} // namespace

uint8_t EncodeJpeg(const uint8_t* bgra, size_t sizeEstimate, int width, int height, std::vector<uint8_t>& out,
                   const JpegPoll& poll) {
    if (!bgra || width <= 0 || height <= 0) return kJpegNothing;
    EncodeParts p;
    p.yuv = av_frame_alloc();
    p.packet = av_packet_alloc();
    if (!p.yuv || !p.packet) return kJpegNothing;
    p.yuv->width = kJpegWidth;
    p.yuv->height = kJpegHeight;
    p.yuv->format = AV_PIX_FMT_YUVJ420P;
    if (av_frame_get_buffer(p.yuv, 0) < 0) return kJpegNothing;
    p.scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, kJpegWidth, kJpegHeight, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!p.scaler) return kJpegNothing;
    int *inv = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, b = 0, c = 0, s = 0;
    if (sws_getColorspaceDetails(p.scaler, &inv, &srcRange, &table, &dstRange, &b, &c, &s) >= 0)
        sws_setColorspaceDetails(p.scaler, inv, 1, table, 1, b, c, s);

    if (const uint8_t r = Poll(poll)) return r;

    const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * 4, 0, 0, 0};
    if (sws_scale(p.scaler, src, srcStride, 0, height, p.yuv->data, p.yuv->linesize) != kJpegHeight)
        return kJpegNothing;
    return EncodeFrame(p, p.yuv, sizeEstimate, out, poll);
}

uint8_t EncodeJpegPlanes(const YuvPlanes& planes, size_t sizeEstimate, std::vector<uint8_t>& out,
                         const JpegPoll& poll) {
    if (planes.width != kJpegWidth || planes.height != kJpegHeight) return kJpegNothing;
    for (int i = 0; i < 3; ++i)
        if (!planes.data[i] || planes.stride[i] < (i == 0 ? kJpegWidth : kJpegWidth / 2)) return kJpegNothing;
    EncodeParts p;
    p.yuv = av_frame_alloc();
    p.packet = av_packet_alloc();
    if (!p.yuv || !p.packet) return kJpegNothing;
    // The caller's planes are lent to the encoder for this one picture.
    p.yuv->width = kJpegWidth;
    p.yuv->height = kJpegHeight;
    p.yuv->format = AV_PIX_FMT_YUVJ420P;
    for (int i = 0; i < 3; ++i) {
        p.yuv->data[i] = const_cast<uint8_t*>(planes.data[i]);
        p.yuv->linesize[i] = planes.stride[i];
    }
    return EncodeFrame(p, p.yuv, sizeEstimate, out, poll);
}

bool EncodeJpegPlanesToFile(const YuvPlanes& planes, const std::string& fileName) {
    std::vector<uint8_t> jpeg;
    errno = 0;
    if (EncodeJpegPlanes(planes, size_t(kJpegWidth) * kJpegHeight / 2, jpeg) != kDone) {
        errno = 0;
        return true;
    }
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    out.close();
    return !out.good();
}

} // namespace corvid
