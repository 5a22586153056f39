#include "playback/JpegEncoder.h"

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
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    ~EncodeParts() {
        if (scaler) sws_freeContext(scaler);
        if (yuv) av_frame_free(&yuv);
        if (context) avcodec_free_context(&context);
        if (packet) av_packet_free(&packet);
    }
};

uint8_t Poll(const JpegPoll& poll) {
    if (!poll) return kJpegDone;
    const uint8_t r = poll();
    return r == kJpegCancelled || r == kJpegCardRemoved ? r : kJpegDone;
}

// Encodes a 1920 x 960 full-range YUV 4:2:0 frame at the fixed quality.
uint8_t EncodeFrame(EncodeParts& p, AVFrame* yuv, size_t sizeEstimate, std::vector<uint8_t>& out,
                    const JpegPoll& poll) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return kJpegNothing;
    p.context = avcodec_alloc_context3(codec);
    if (!p.context) return kJpegNothing;
    p.context->width = kJpegWidth;
    p.context->height = kJpegHeight;
    p.context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    p.context->codec_type = AVMEDIA_TYPE_VIDEO;
    p.context->time_base = AVRational{1, 10};
    p.context->color_range = AVCOL_RANGE_JPEG;
    p.context->flags |= AV_CODEC_FLAG_QSCALE;
    // Two slices encoded side by side (restart markers between them).
    p.context->thread_count = 2;
    p.context->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(p.context, codec, nullptr) < 0) return kJpegNothing;
    // Fixed quality from the quantiser range the library leaves after opening.
    // lmin and lmax are the encoder's own options in this library version.
    const int lmin = p.context->qmin * FF_QP2LAMBDA, lmax = p.context->qmax * FF_QP2LAMBDA;
    av_opt_set_int(p.context, "lmin", lmin, AV_OPT_SEARCH_CHILDREN);
    av_opt_set_int(p.context, "lmax", lmax, AV_OPT_SEARCH_CHILDREN);
    p.context->mb_lmin = lmin;
    p.context->mb_lmax = lmax;
    p.context->global_quality = p.context->qmax * FF_QP2LAMBDA;
    yuv->pts = 1;
    yuv->quality = p.context->global_quality;

    if (const uint8_t r = Poll(poll)) return r;

    if (avcodec_send_frame(p.context, yuv) < 0) return kJpegNothing;
    if (avcodec_receive_packet(p.context, p.packet) < 0 || p.packet->size <= 0) return kJpegNothing;
    out.reserve(sizeEstimate);
    out.assign(p.packet->data, p.packet->data + p.packet->size);
    return kJpegDone;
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

} // namespace corvid
