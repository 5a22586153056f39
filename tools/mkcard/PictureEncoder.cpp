/*
 * Builds synthetic dual-fisheye test pictures and encodes each one to a single H.264 access unit
 * with libx264. The constructor checks the size and rates, then opens the encoder with in-band
 * headers, a fixed key interval, no B-frames and full-range 4:2:0. It then allocates one reusable
 * frame and packet and precomputes a static background from the scene seed. Each Encode call fills
 * that frame, either by copying the background and drawing the dot or through the caller's
 * painter, then EncodePainted stamps the frame mark, picks the picture type, sends the frame and
 * takes back exactly one packet. The first failure is kept in error_ and makes ok() false, so
 * every later Encode returns false.
 */
#include "PictureEncoder.h"

#include "FrameMark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace corvid::mkcard {

// Linear search of a fixed table. A code not listed, such as 12 to 18, returns false and leaves
// width and height as they were.
bool PictureSizeForCode(int code, int& width, int& height) {
    struct Size { int code, w, h; };
    static constexpr Size kSizes[] = {
        {1, 320, 120},    {2, 320, 240},    {3, 640, 240},    {4, 640, 480},
        {5, 720, 240},    {6, 720, 480},    {7, 1280, 720},   {8, 1280, 960},
        {9, 1440, 1080},  {10, 1920, 1080}, {11, 2560, 1080}, {19, 1280, 640},
        {20, 2048, 1024}, {21, 2560, 1280},
    };
    for (const Size& s : kSizes) {
        if (s.code == code) {
            width = s.w;
            height = s.h;
            return true;
        }
    }
    return false;
}

namespace {

uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Geometry of the two image circles: centres at a quarter and three quarters
// of the width, radius 0.89 of the smaller half-extent, ending above the mark.
struct Eyes {
    double cx[2];
    double cy;
    double r;
};

// The circles are centred in the rows above the mark strip. For example, at width 1280 the centres
// are at x = 320 and 960, and r = 0.89 × min(320, usable/2).
Eyes EyesOf(int width, int height) {
    const int usable = height - FrameMarkStripHeight(height);
    Eyes e;
    e.cx[0] = width / 4.0;
    e.cx[1] = width * 3.0 / 4.0;
    e.cy = usable / 2.0;
    e.r = 0.89 * std::min(width / 4.0, usable / 2.0);
    return e;
}

}  // namespace

PictureEncoder::PictureEncoder(int width, int height, int keyInterval, int fps)
    : PictureEncoder(width, height, keyInterval, fps, Options{}) {}

PictureEncoder::PictureEncoder(int width, int height, int keyInterval, int fps, const Options& options)
    : width_(width), height_(height), keyInterval_(keyInterval), fps_(fps) {
    // The chroma planes are exactly half the luma size each way. BuildBackground, PaintBuiltIn and
    // PicturePlanes all compute them as w/2 and h/2.
    if (width < 64 || height < 32 || (width & 1) || (height & 1)) {
        Fail("picture size must be even and at least 64x32");
        return;
    }
    if (keyInterval < 1 || fps < 1) {
        Fail("key interval and frame rate must be at least 1");
        return;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        Fail("the libx264 encoder is not available");
        return;
    }
    // If any of the three allocations fails, only the context is freed here; frame_ and packet_
    // are left for the destructor. ctx_ stays null, so ok() is false.
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (ctx == nullptr || frame_ == nullptr || packet_ == nullptr) {
        avcodec_free_context(&ctx);
        Fail("out of memory");
        return;
    }
    ctx->width = width;
    ctx->height = height;
    // A time base of 1/fps lets pts simply count pictures (count_), one frame period per step.
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->color_range = AVCOL_RANGE_JPEG;  // full range, flagged in the VUI
    ctx->gop_size = keyInterval;
    ctx->keyint_min = keyInterval;
    ctx->max_b_frames = 0;
    ctx->thread_count = std::max(1, options.threads);
    // No global header: SPS and PPS go in band, in front of every key frame.
    ctx->flags &= ~AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", "ultrafast", 0);
    av_dict_set(&opts, "tune", "zerolatency", 0);
    av_dict_set(&opts, "forced-idr", "1", 0);
    if (options.bitrateKbps > 0) {
        ctx->bit_rate = int64_t(options.bitrateKbps) * 1000;
        // The peak rate is 1.2 times the average, computed in integers. For example, 4000 kbps
        // gives bit_rate 4,000,000, a peak of 4,800,000 and a buffer of the same size.
        ctx->rc_max_rate = ctx->bit_rate / 10 * 12;
        ctx->rc_buffer_size = int(ctx->rc_max_rate);
        av_dict_set(&opts, "x264-params", "repeat-headers=1:scenecut=0:bframes=0:log=-1:cabac=1:deblock=1,0,0", 0);
    } else {
        // Clamped to 0..51, so an out-of-range Options value never reaches avcodec_open2.
        av_dict_set_int(&opts, "crf", std::clamp(options.crf, 0, 51), 0);
        av_dict_set(&opts, "x264-params", "repeat-headers=1:scenecut=0:bframes=0:log=-1", 0);
    }
    // The dictionary is freed whether or not the open succeeds.
    const int err = avcodec_open2(ctx, codec, &opts);
    av_dict_free(&opts);
    if (err < 0) {
        avcodec_free_context(&ctx);
        Fail("cannot open the H.264 encoder", err);
        return;
    }
    // ctx_ is set only after a successful open, so every earlier failure path leaves ok() false.
    ctx_ = ctx;

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    frame_->color_range = AVCOL_RANGE_JPEG;
    // The buffer's rows may be padded beyond the width, which is why every painting step addresses
    // rows through linesize.
    if (av_frame_get_buffer(frame_, 0) < 0) {
        Fail("out of memory");
        return;
    }
    // The background is built last, only once the encoder and the frame are both ready.
    BuildBackground(options.sceneSeed);
}

PictureEncoder::~PictureEncoder() {
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

// Only the first failure's text is kept; later calls leave it unchanged. The function always
// returns false, so callers can write `return Fail(...)`. A negative err appends libav's own
// description.
bool PictureEncoder::Fail(const std::string& what, int err) {
    if (!error_.empty()) return false;
    error_ = what;
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, buf, sizeof buf);
        error_ += ": ";
        error_ += buf;
    }
    return false;
}

// Precomputed once per encoder. Pixels outside the circles keep luma 12 and neutral chroma 128.
void PictureEncoder::BuildBackground(uint32_t seed) {
    const int w = width_, h = height_, cw = w / 2, ch = h / 2;
    bgY_.assign(static_cast<size_t>(w) * h, 12);
    bgU_.assign(static_cast<size_t>(cw) * ch, 128);
    bgV_.assign(static_cast<size_t>(cw) * ch, 128);
    const Eyes e = EyesOf(w, h);
    // The seed picks a starting hue in whole degrees, converted to radians. For example, seed 400
    // gives 40°, about 0.698 rad.
    const double hue0 = (seed % 360) * std::numbers::pi / 180.0;
    constexpr double kSpoke = std::numbers::pi / 6.0;  // every 30 degrees

    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int eye = x < w / 2 ? 0 : 1;
            const double dx = x + 0.5 - e.cx[eye], dy = y + 0.5 - e.cy;
            const double d = std::sqrt(dx * dx + dy * dy) / e.r;
            if (d >= 1.0) continue;
            // Fisheye grid: rings every 15 degrees of polar angle, spokes
            // every 30 degrees of azimuth; lines are about 2 px wide.
            const double a = std::atan2(dy, dx);
            // Brightness falls from 200 at the centre to 110 at the rim, plus 25 above the centre
            // row and minus 35 below it.
            double luma = 200.0 - 90.0 * d + (dy < 0 ? 25.0 : -35.0);
            // d × 6 places a ring at every sixth of the radius. ringDist converts the gap to the
            // nearest ring into pixels. With r = 240: d = 0.335 gives ringPos 2.01, a gap of 0.4
            // px, so the pixel is on a ring. d = 0.34 gives a gap of 1.6 px, so it is not.
            const double ringPos = d * 6.0;
            const double ringDist = std::abs(ringPos - std::round(ringPos)) * e.r / 6.0;
            // The remainder is the angle to the nearest 30° spoke. Multiplying by the radius in
            // pixels turns it into an arc distance. The d > 0.08 test keeps spokes from merging at
            // the centre.
            const double spokeDist = std::abs(std::remainder(a, kSpoke)) * d * e.r;
            if (ringDist < 1.2 || (d > 0.08 && spokeDist < 1.2)) luma -= 70.0;
            bgY_[static_cast<size_t>(y) * w + x] = Clamp8(luma);
        }
    }
    // Each chroma sample is evaluated at the centre of its 2×2 luma block, whose luma coordinate
    // is 2x + 1.
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            const int eye = x < cw / 2 ? 0 : 1;
            const double dx = 2 * x + 1 - e.cx[eye], dy = 2 * y + 1 - e.cy;
            const double d = std::sqrt(dx * dx + dy * dy) / e.r;
            if (d >= 1.0) continue;
            // The hue turns by half the azimuth, and the right circle is offset by 180°, so the
            // two circles show opposite colours.
            const double hue = hue0 + eye * std::numbers::pi + std::atan2(dy, dx) * 0.5;
            const double sat = 20.0 + 40.0 * d;
            const double skyBlue = dy < 0 ? 25.0 : -10.0;
            const size_t i = static_cast<size_t>(y) * cw + x;
            bgU_[i] = Clamp8(128.0 + sat * std::cos(hue) + skyBlue);
            bgV_[i] = Clamp8(128.0 + sat * std::sin(hue) - skyBlue * 0.5);
        }
    }
    // The mark strip stays colourless.
    const int strip = FrameMarkStripHeight(h);
    // Starts at the chroma row that covers the top of the strip and neutralises it down to the
    // last row.
    for (int y = (h - strip) / 2; y < ch; ++y) {
        std::fill_n(bgU_.begin() + static_cast<long>(y) * cw, cw, 128);
        std::fill_n(bgV_.begin() + static_cast<long>(y) * cw, cw, 128);
    }
}

// The dot completes one turn every 4 × fps frames. For example, at fps 5 the period is 20, and
// frame 25 gives 5/20 of a turn, an angle of π/2. dir makes the two dots turn in opposite senses
// at half the circle radius.
void PictureEncoder::DrawDot(AVFrame* f, uint32_t frameNumber) const {
    const Eyes e = EyesOf(width_, height_);
    const double period = 4.0 * fps_;
    const double angle = 2.0 * std::numbers::pi * std::fmod(frameNumber, period) / period;
    const int rad = std::max(4, static_cast<int>(e.r / 12));
    for (int eye = 0; eye < 2; ++eye) {
        const double dir = eye == 0 ? 1.0 : -1.0;
        const int px = static_cast<int>(e.cx[eye] + 0.5 * e.r * std::cos(dir * angle));
        const int py = static_cast<int>(e.cy + 0.5 * e.r * std::sin(dir * angle));
        // The loops are clipped to the picture. Each chroma sample is written once for every luma
        // pixel of the dot that maps to it, always with the same value.
        for (int y = std::max(0, py - rad); y <= std::min(height_ - 1, py + rad); ++y) {
            for (int x = std::max(0, px - rad); x <= std::min(width_ - 1, px + rad); ++x) {
                const int dx = x - px, dy = y - py;
                if (dx * dx + dy * dy > rad * rad) continue;
                f->data[0][static_cast<long>(y) * f->linesize[0] + x] = 250;
                f->data[1][static_cast<long>(y / 2) * f->linesize[1] + x / 2] = 100;
                f->data[2][static_cast<long>(y / 2) * f->linesize[2] + x / 2] = 170;
            }
        }
    }
}

// Copies the tightly packed background rows into the strided frame, then draws the dot over it.
void PictureEncoder::PaintBuiltIn(uint32_t frameNumber) {
    const int cw = width_ / 2, ch = height_ / 2;
    for (int y = 0; y < height_; ++y)
        std::memcpy(frame_->data[0] + static_cast<long>(y) * frame_->linesize[0],
                    bgY_.data() + static_cast<size_t>(y) * width_, static_cast<size_t>(width_));
    for (int y = 0; y < ch; ++y) {
        std::memcpy(frame_->data[1] + static_cast<long>(y) * frame_->linesize[1],
                    bgU_.data() + static_cast<size_t>(y) * cw, static_cast<size_t>(cw));
        std::memcpy(frame_->data[2] + static_cast<long>(y) * frame_->linesize[2],
                    bgV_.data() + static_cast<size_t>(y) * cw, static_cast<size_t>(cw));
    }
    DrawDot(frame_, frameNumber);
}

bool PictureEncoder::Encode(uint32_t frameNumber, std::vector<uint8_t>& accessUnit, bool& isKey,
                            bool forceKey) {
    accessUnit.clear();
    isKey = false;
    if (!ok()) return false;
    // This call is needed because the encoder may still hold a reference to the previous picture's
    // buffer. Painting without it could alter a frame the encoder has not finished with.
    const int err = av_frame_make_writable(frame_);
    if (err < 0) return Fail("cannot get a writable picture", err);
    PaintBuiltIn(frameNumber);
    return EncodePainted(frameNumber, accessUnit, isKey, forceKey);
}

bool PictureEncoder::Encode(uint32_t frameNumber, const Painter& paint, std::vector<uint8_t>& accessUnit,
                            bool& isKey, bool forceKey) {
    accessUnit.clear();
    isKey = false;
    if (!ok()) return false;
    const int err = av_frame_make_writable(frame_);
    if (err < 0) return Fail("cannot get a writable picture", err);
    PicturePlanes planes;
    planes.y = frame_->data[0];
    planes.u = frame_->data[1];
    planes.v = frame_->data[2];
    planes.yStride = frame_->linesize[0];
    // Both chroma planes are described by U's linesize.
    planes.cStride = frame_->linesize[1];
    planes.width = width_;
    planes.height = height_;
    // An empty painter falls back to the built-in scene.
    if (paint) paint(planes);
    else PaintBuiltIn(frameNumber);
    return EncodePainted(frameNumber, accessUnit, isKey, forceKey);
}

// Draws the mark over the painted picture and encodes it.
bool PictureEncoder::EncodePainted(uint32_t frameNumber, std::vector<uint8_t>& accessUnit, bool& isKey,
                                   bool forceKey) {
    // The mark is drawn on luma only, after painting, so neither the painter nor the dot covers
    // it.
    DrawFrameMark(frame_->data[0], width_, height_, frame_->linesize[0], frameNumber);

    frame_->pts = static_cast<int64_t>(count_);
    // sinceKey_ counts the key frame itself as 1. With keyInterval 15, keys fall at pictures 0,
    // 15, 30 and so on. A key forced at 20 moves the next one to 35.
    const bool key = forceKey || count_ == 0 || sinceKey_ >= keyInterval_;
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    sinceKey_ = key ? 1 : sinceKey_ + 1;
    int err = avcodec_send_frame(ctx_, frame_);
    if (err < 0) return Fail("the encoder refused a picture", err);
    // count_ advances only after a frame is accepted, so pts values stay consecutive.
    ++count_;

    // With no B-frames and zerolatency, each picture is expected to yield its packet at once.
    // EAGAIN, a held-back picture, is treated as fatal.
    err = avcodec_receive_packet(ctx_, packet_);
    if (err == AVERROR(EAGAIN)) return Fail("the encoder held a picture back");
    if (err < 0) return Fail("the encoder failed", err);
    // The data is copied so the packet can be unreferenced and reused. isKey comes from the
    // packet's flag, not from the request.
    accessUnit.assign(packet_->data, packet_->data + packet_->size);
    isKey = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet_);
    return true;
}

}  // namespace corvid::mkcard
