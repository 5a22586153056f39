// Synthetic dual-fisheye pictures encoded to H.264 as the recorder stores
// them: one Annex B access unit per frame, no B-frames (output order is input
// order), an IDR key frame every keyInterval frames that carries its own
// SPS and PPS, full-range YUV 4:2:0 (signalled as full range in the VUI).
//
// The picture: a filled image circle in each half (a fisheye grid of rings and
// spokes, bright sky above and darker ground below, colours from the scene
// seed), dark outside, a white dot that circles once every four seconds, and
// the frame-number mark of FrameMark.h along the bottom rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace corvid::mkcard {

// The writable planes of the picture being made (full-range YUV 4:2:0), for a
// caller that paints its own scene.
struct PicturePlanes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int yStride = 0, cStride = 0;  // bytes per row of the luma and of the chroma planes
    int width = 0, height = 0;     // luma size; the chroma planes are half of it each way
};

// Picture size of a resolution code (1-11, 19-21); false for any other code.
bool PictureSizeForCode(int code, int& width, int& height);

class PictureEncoder {
public:
    struct Options {
        uint32_t sceneSeed = 0;  // varies the colours so recordings differ
        int crf = 26;            // x264 constant rate factor: lower = larger pictures
        int threads = 1;         // encoder threads (slice threads)
        int bitrateKbps = 0;     // > 0: this average bitrate (CABAC and deblocking on, as
                                 // a recorder codes) instead of the rate factor
    };

    // width and height must be even and at least 64 × 32; keyInterval >= 1;
    // fps >= 1. Check ok() afterwards.
    PictureEncoder(int width, int height, int keyInterval, int fps);
    PictureEncoder(int width, int height, int keyInterval, int fps, const Options& options);
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    bool ok() const { return ctx_ != nullptr && error_.empty(); }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int keyInterval() const { return keyInterval_; }

    // Encodes the next picture, showing frameNumber in its mark (and placing
    // the moving dot by it). The first picture and then every keyInterval-th
    // one is a key frame; forceKey makes this one a key frame too and restarts
    // the count from it. accessUnit receives the frame's whole access unit;
    // isKey tells whether it is an IDR picture. False on an encoder failure
    // (error() says why); the encoder is unusable afterwards.
    bool Encode(uint32_t frameNumber, std::vector<uint8_t>& accessUnit, bool& isKey,
                bool forceKey = false);

    // As above, but the picture is whatever `paint` draws into the planes
    // (every pixel; nothing of the built-in scene is left); the frame-number
    // mark is drawn over it afterwards.
    using Painter = std::function<void(const PicturePlanes&)>;
    bool Encode(uint32_t frameNumber, const Painter& paint, std::vector<uint8_t>& accessUnit, bool& isKey,
                bool forceKey = false);

    // Number of pictures encoded so far.
    uint64_t encodedCount() const { return count_; }

private:
    void BuildBackground(uint32_t seed);
    void DrawDot(AVFrame* f, uint32_t frameNumber) const;
    bool Fail(const std::string& what, int err = 0);
    void PaintBuiltIn(uint32_t frameNumber);
    bool EncodePainted(uint32_t frameNumber, std::vector<uint8_t>& accessUnit, bool& isKey, bool forceKey);

    int width_;
    int height_;
    int keyInterval_;
    int fps_;
    uint64_t count_ = 0;
    int sinceKey_ = 0;  // pictures since the last key frame; 0 = none yet
    std::string error_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> bgY_, bgU_, bgV_;  // the static picture, tightly packed
};

}  // namespace corvid::mkcard
