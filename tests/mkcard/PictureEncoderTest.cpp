// The picture and sound generator of the card builder: H.264 access units that
// an independent decoder accepts, self-contained key frames, a frame-number
// mark that survives compression, and an exact, continuous sound tone.
#include "FrameMark.h"
#include "PictureEncoder.h"
#include "ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace fs = std::filesystem;
using namespace corvid::mkcard;

namespace {

// Gives each test a scratch directory under the system temp directory, named after the process id.
// Every TempDir in one process therefore resolves to the same path. The destructor uses the
// error_code overload of remove_all, so a failed removal is ignored instead of throwing from a
// destructor.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("corvid-picenc-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Only joins a file name onto the directory path; no file is created until something writes to
    // it.
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Reads the whole file byte for byte. A file that could not be opened yields an empty string,
// which the stderr check below would accept.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Concatenates the access units from index `from` to the end into one Annex B file, so `from`
// equal to the unit count writes an empty file. Skipping the first units is how the tail test
// starts the stream at a later key frame.
void WriteBytes(const fs::path& p, const std::vector<std::vector<uint8_t>>& units, size_t from) {
    std::ofstream out(p, std::ios::binary);
    for (size_t i = from; i < units.size(); ++i)
        out.write(reinterpret_cast<const char*>(units[i].data()), static_cast<long>(units[i].size()));
}

// Decodes an Annex B file to gray frames with the ffmpeg program; returns the
// frames' marks, or fails the test when ffmpeg reports anything.
std::vector<long> MarksDecodedByFfmpeg(const TempDir& dir, const std::string& name, int w, int h) {
    // All three files share one stem, so each call with a distinct name keeps its own input, raw
    // output and stderr capture.
    const fs::path in = dir / (name + ".h264"), raw = dir / (name + ".raw"), err = dir / (name + ".err");
    // Paths are single-quoted for the shell. `-v error` limits stderr to real errors, which is why
    // any stderr text fails the test. `-y` lets reruns overwrite old output, and `-nostdin` stops
    // ffmpeg from reading the test's input.
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + in.string() +
                            "' -f rawvideo -pix_fmt gray '" + raw.string() + "' 2>'" + err.string() + "'";
    // std::system returns nonzero when ffmpeg fails or cannot be started, and the EXPECT reports
    // the whole command.
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    EXPECT_EQ(ReadText(err), "");
    const std::string pixels = ReadText(raw);
    const size_t frameBytes = static_cast<size_t>(w) * h;
    // Gray raw output is exactly w*h bytes per frame, so a remainder means ffmpeg produced
    // something other than whole frames of this size.
    EXPECT_EQ(pixels.size() % frameBytes, 0u);
    std::vector<long> marks;
    // Walks the output one frame at a time and drops any trailing partial frame. For example, at
    // 1280x640 a frame is 819200 bytes, and 12 frames give 9830400 bytes.
    for (size_t off = 0; off + frameBytes <= pixels.size(); off += frameBytes)
        marks.push_back(DecodeFrameMark(reinterpret_cast<const uint8_t*>(pixels.data() + off), w, h, w));
    return marks;
}

// NAL unit types of an Annex B access unit, in order.
std::vector<int> NalTypes(const std::vector<uint8_t>& au) {
    std::vector<int> types;
    for (size_t i = 0; i + 3 < au.size(); ++i) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            types.push_back(au[i + 3] & 0x1F);
            // Together with the loop's ++i this resumes the scan at the header byte, just past the
            // start code.
            i += 2;
        }
    }
    return types;
}

// Accepts either the four-byte or the three-byte start code, and needs at least one byte after it.
bool StartsWithStartCode(const std::vector<uint8_t>& au) {
    return (au.size() > 4 && au[0] == 0 && au[1] == 0 && au[2] == 0 && au[3] == 1) ||
           (au.size() > 3 && au[0] == 0 && au[1] == 0 && au[2] == 1);
}

// Parallel vectors: units[i] and keys[i] come from the i-th Encode call of one run.
struct Encoded {
    std::vector<std::vector<uint8_t>> units;
    std::vector<bool> keys;
};

// Frame i of the run carries mark firstFrame + i, and the frame rate is fixed at 30. If the
// encoder cannot be built, the result is empty, so the callers' size assertions stop the test. A
// failed Encode still pushes its output, which keeps the indices aligned.
Encoded EncodeRun(int w, int h, int keyInterval, uint32_t firstFrame, int count,
                  const PictureEncoder::Options& options = {}) {
    Encoded e;
    PictureEncoder enc(w, h, keyInterval, 30, options);
    EXPECT_TRUE(enc.ok()) << enc.error();
    if (!enc.ok()) return e;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> au;
        bool key = false;
        EXPECT_TRUE(enc.Encode(firstFrame + static_cast<uint32_t>(i), au, key)) << enc.error();
        e.units.push_back(std::move(au));
        e.keys.push_back(key);
    }
    return e;
}


// libavcodec's H.264 decoder fed one access unit at a time, as the viewer feeds it.
class PacketDecoder {
public:
    // Runs one decoder thread. Frame-threaded decoding holds pictures back by several packets, and
    // the tests need each packet's picture returned at once.
    PacketDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (ctx_) ctx_->thread_count = 1;
        // open_ is false when no H.264 decoder is registered or opening fails. The packet and
        // frame are allocated anyway, and open() checks all three.
        open_ = ctx_ && avcodec_open2(ctx_, codec, nullptr) == 0;
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~PacketDecoder() {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&ctx_);
    }
    bool open() const { return open_ && pkt_ && frame_; }
    // The picture of this access unit, or nullptr when the decoder held it back.
    const AVFrame* Decode(const std::vector<uint8_t>& au) {
        // Drops the previous picture, so a pointer returned by an earlier Decode must not be used
        // after the next call.
        av_frame_unref(frame_);
        buf_ = au;
        // libavcodec expects AV_INPUT_BUFFER_PADDING_SIZE zero bytes after the input, because its
        // bitstream readers may read past the end. The packet size stays the real size, and buf_
        // keeps the bytes alive while the packet points at them.
        buf_.resize(au.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt_->data = buf_.data();
        pkt_->size = static_cast<int>(au.size());
        if (avcodec_send_packet(ctx_, pkt_) != 0) return nullptr;
        // Makes one receive per send, so a picture the decoder buffers is reported as nullptr
        // rather than returned on a later call.
        return avcodec_receive_frame(ctx_, frame_) == 0 ? frame_ : nullptr;
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<uint8_t> buf_;
    bool open_ = false;
};

}  // namespace

// The table lists every code that has a size. The rejected codes must leave the output parameters
// untouched, which the sentinels 7 and 9 check.
TEST(PictureSizeForCode, KnowsTheRecorderSizesAndNothingElse) {
    struct Case { int code, w, h; };
    const Case known[] = {{1, 320, 120},     {2, 320, 240},     {3, 640, 240},   {4, 640, 480},
                          {5, 720, 240},     {6, 720, 480},     {7, 1280, 720},  {8, 1280, 960},
                          {9, 1440, 1080},   {10, 1920, 1080},  {11, 2560, 1080}, {19, 1280, 640},
                          {20, 2048, 1024},  {21, 2560, 1280}};
    for (const Case& c : known) {
        int w = 0, h = 0;
        EXPECT_TRUE(PictureSizeForCode(c.code, w, h)) << c.code;
        EXPECT_EQ(w, c.w) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
    }
    for (int code : {0, 12, 15, 18, 22, 255, -1}) {
        int w = 7, h = 9;
        EXPECT_FALSE(PictureSizeForCode(code, w, h)) << code;
        EXPECT_EQ(w, 7);
        EXPECT_EQ(h, 9);
    }
}

// Strides wider than the width (352 for 320, 2600 for 2560) check that the mark honours row
// padding. In 0x1000005, bit 24 is set and falls away, so 5 is read back.
TEST(FrameMark, RoundTripsOnUncompressedPictures) {
    struct Case { int w, h, stride; uint32_t frame; long expected; };
    const Case cases[] = {
        {320, 120, 320, 0, 0},
        {320, 120, 352, 1, 1},
        {1280, 640, 1280, 0x123456, 0x123456},
        {2560, 1280, 2600, 0xFFFFFF, 0xFFFFFF},
        {2560, 1080, 2560, 0x1000005, 5},  // only the low 24 bits fit
    };
    for (const Case& c : cases) {
        // Fills the picture with a background of 90, a value that must survive everywhere above
        // the mark strip.
        std::vector<uint8_t> y(static_cast<size_t>(c.stride) * c.h, 90);
        DrawFrameMark(y.data(), c.w, c.h, c.stride, c.frame);
        EXPECT_EQ(DecodeFrameMark(y.data(), c.w, c.h, c.stride), c.expected) << c.w << "x" << c.h;
        // Nothing outside the strip was touched.
        const int strip = FrameMarkStripHeight(c.h);
        // The strip takes the bottom FrameMarkStripHeight rows, so the rows above it span
        // stride*(h-strip) bytes.
        for (size_t i = 0; i < static_cast<size_t>(c.stride) * (c.h - strip); ++i)
            ASSERT_EQ(y[i], 90) << i;
    }
}

TEST(FrameMark, RejectsPicturesWithoutAValidMark) {
    const int w = 640, h = 480;
    std::vector<uint8_t> blank(static_cast<size_t>(w) * h, 128);
    EXPECT_EQ(DecodeFrameMark(blank.data(), w, h, w), -1);
    // A null picture and a width too narrow for the cells must both give -1 rather than a guess.
    EXPECT_EQ(DecodeFrameMark(nullptr, w, h, w), -1);
    EXPECT_EQ(DecodeFrameMark(blank.data(), 40, h, 40), -1);  // too narrow for cells

    std::vector<uint8_t> y(static_cast<size_t>(w) * h, 0);
    DrawFrameMark(y.data(), w, h, w, 0xABCDE);
    ASSERT_EQ(DecodeFrameMark(y.data(), w, h, w), 0xABCDE);
    // cw is the width of one cell, and top is the first row of the strip at the picture's bottom.
    const int cw = FrameMarkCellWidth(w), top = h - FrameMarkStripHeight(h);
    // Paints one cell's full column across every strip row, as a coding artifact spanning the cell
    // would.
    auto paintCell = [&](std::vector<uint8_t>& pic, int cell, uint8_t v) {
        for (int row = top; row < h; ++row)
            std::fill_n(pic.begin() + static_cast<long>(row) * w + cell * cw, cw, v);
    };
    // One flipped bit breaks the check value.
    std::vector<uint8_t> flipped = y;
    // The existing comment places bit 0 at cell 25. Because 0xABCDE is even, painting it white
    // turns the value into 0xABCDF, which the check value must reject.
    const int bitCell = 2 + 23;  // least significant bit of 0xABCDE (0)
    paintCell(flipped, bitCell, kFrameMarkWhite);
    EXPECT_EQ(DecodeFrameMark(flipped.data(), w, h, w), -1);
    // A cell that is neither black nor white is not guessed.
    std::vector<uint8_t> grey = y;
    // The exact midpoint between the two cell levels must not be rounded to either one.
    paintCell(grey, 10, (kFrameMarkWhite + kFrameMarkBlack) / 2);
    EXPECT_EQ(DecodeFrameMark(grey.data(), w, h, w), -1);
}

// Covers a bad width, a too-small size, a key interval of 0 and a rate of 0. A failed encoder must
// still clear the output buffer and the key flag, so callers never see stale data.
TEST(PictureEncoder, RefusesImpossibleSettings) {
    EXPECT_FALSE(PictureEncoder(1281, 640, 5, 30).ok());
    EXPECT_FALSE(PictureEncoder(32, 16, 5, 30).ok());
    EXPECT_FALSE(PictureEncoder(1280, 640, 0, 30).ok());
    PictureEncoder bad(1280, 640, 5, 0);
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().empty());
    std::vector<uint8_t> au{1, 2};
    bool key = true;
    EXPECT_FALSE(bad.Encode(0, au, key));
    EXPECT_TRUE(au.empty());
    EXPECT_FALSE(key);
}

// With key interval 5 and 12 frames, the key frames are indices 0, 5 and 10, and the marks run
// from 1000 to 1011.
TEST(PictureEncoder, StreamDecodesWithFfmpegAndEveryKeyFrameStartsOne) {
    const int w = 1280, h = 640, keyInterval = 5, count = 12;
    const uint32_t first = 1000;
    const Encoded e = EncodeRun(w, h, keyInterval, first, count);
    ASSERT_EQ(e.units.size(), static_cast<size_t>(count));

    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t>& au = e.units[i];
        ASSERT_TRUE(StartsWithStartCode(au)) << i;
        const std::vector<int> types = NalTypes(au);
        const bool wantKey = i % keyInterval == 0;
        EXPECT_EQ(e.keys[i], wantKey) << i;
        const auto has = [&](int t) { return std::find(types.begin(), types.end(), t) != types.end(); };
        if (wantKey) {
            // SPS and PPS in front of the IDR slice: decoding can start here.
            const auto sps = std::find(types.begin(), types.end(), 7);
            const auto pps = std::find(types.begin(), types.end(), 8);
            const auto idr = std::find(types.begin(), types.end(), 5);
            ASSERT_TRUE(sps != types.end() && pps != types.end() && idr != types.end()) << i;
            // The iterators point into the same vector, so comparing them compares positions in
            // the access unit.
            EXPECT_LT(sps, idr);
            EXPECT_LT(pps, idr);
        } else {
            // A non-key unit must carry an ordinary slice (1) and no IDR, so it can only be
            // decoded after the preceding key frame.
            EXPECT_FALSE(has(5)) << i;
            EXPECT_TRUE(has(1)) << i;
        }
    }

    TempDir dir;
    WriteBytes(dir / "all.h264", e.units, 0);
    std::vector<long> marks = MarksDecodedByFfmpeg(dir, "all", w, h);
    ASSERT_EQ(marks.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(marks[i], static_cast<long>(first + i)) << i;

    // From the second key frame on, with nothing before it.
    WriteBytes(dir / "tail.h264", e.units, keyInterval);
    marks = MarksDecodedByFfmpeg(dir, "tail", w, h);
    ASSERT_EQ(marks.size(), static_cast<size_t>(count - keyInterval));
    for (int i = keyInterval; i < count; ++i)
        EXPECT_EQ(marks[i - keyInterval], static_cast<long>(first + i)) << i;
}

// The viewer decodes one packet per frame and expects that frame's picture
// back at once, in full-range YUV 4:2:0.
TEST(PictureEncoder, EachAccessUnitDecodesToItsOwnFullRangePicture) {
    const int w = 640, h = 480;
    // Uses first frame 7, 9 frames and key interval 4, so the keys are indices 0, 4 and 8.
    // Starting at index 4 must yield marks 11 through 15.
    const Encoded e = EncodeRun(w, h, 4, 7, 9, PictureEncoder::Options{.sceneSeed = 120});
    ASSERT_EQ(e.units.size(), 9u);

    PacketDecoder decoder;
    ASSERT_TRUE(decoder.open());
    // Start at the second key frame, as a jump would.
    for (size_t i = 4; i < e.units.size(); ++i) {
        const AVFrame* frame = decoder.Decode(e.units[i]);
        ASSERT_NE(frame, nullptr) << "no picture right after frame " << i;
        EXPECT_EQ(frame->width, w);
        EXPECT_EQ(frame->height, h);
        // AVCOL_RANGE_JPEG marks full range. The format may be the older YUVJ420P or YUV420P
        // together with that range flag.
        EXPECT_EQ(frame->color_range, AVCOL_RANGE_JPEG);
        EXPECT_TRUE(frame->format == AV_PIX_FMT_YUVJ420P || frame->format == AV_PIX_FMT_YUV420P);
        // The decoder's luma rows may be padded, so linesize[0] is passed as the stride.
        EXPECT_EQ(DecodeFrameMark(frame->data[0], w, h, frame->linesize[0]), static_cast<long>(7 + i)) << i;
    }
}

// The smallest picture, a height that is no multiple of 16, the widest and
// the largest, coarsely compressed: the mark still reads back.
TEST(PictureEncoder, MarkSurvivesHeavyCompressionAtRecorderSizes) {
    // From the table above, these codes give 320x120, 1920x1080, 2560x1080 and 2560x1280. Key
    // interval 2 makes frame 1 a predicted frame between two key frames.
    for (int code : {1, 10, 11, 21}) {
        int w = 0, h = 0;
        ASSERT_TRUE(PictureSizeForCode(code, w, h));
        // The three marks are 0xFFFFFE, 0xFFFFFF and 0x1000000, and the last one keeps only its
        // low 24 bits, reading back as 0.
        const uint32_t first = 0xFFFFFE;  // wide bit patterns, including the top bits
        // crf 45 requests strong compression through the encoder options.
        const Encoded e = EncodeRun(w, h, 2, first, 3, PictureEncoder::Options{.sceneSeed = 7, .crf = 45});
        ASSERT_EQ(e.units.size(), 3u);
        PacketDecoder decoder;
        ASSERT_TRUE(decoder.open());
        for (size_t i = 0; i < e.units.size(); ++i) {
            const AVFrame* frame = decoder.Decode(e.units[i]);
            ASSERT_NE(frame, nullptr) << code << " frame " << i;
            EXPECT_EQ(DecodeFrameMark(frame->data[0], w, h, frame->linesize[0]),
                      static_cast<long>((first + i) & 0xFFFFFF)) << code << " frame " << i;
        }
    }
}

// With interval 4, forcing a key at frame 2 restarts the count, so the next unforced key comes at
// 6 rather than 4, as the expected vector spells out.
TEST(PictureEncoder, ForcedKeyFrameRestartsTheKeyCount) {
    PictureEncoder enc(320, 240, 4, 30);
    ASSERT_TRUE(enc.ok()) << enc.error();
    std::vector<bool> keys;
    PacketDecoder decoder;
    ASSERT_TRUE(decoder.open());
    for (uint32_t i = 0; i < 10; ++i) {
        std::vector<uint8_t> au;
        bool key = false;
        ASSERT_TRUE(enc.Encode(i, au, key, i == 2)) << enc.error();
        keys.push_back(key);
        const std::vector<int> types = NalTypes(au);
        // The reported key flag must match whether an IDR slice is actually present, and every
        // unit must decode in order.
        EXPECT_EQ(std::find(types.begin(), types.end(), 5) != types.end(), key) << i;
        ASSERT_NE(decoder.Decode(au), nullptr) << i;
    }
    EXPECT_EQ(keys, (std::vector<bool>{true, false, true, false, false, false, true, false, false, false}));
    EXPECT_EQ(enc.encodedCount(), 10u);
}

// Sets the interval to 1 so the single frame is a key frame. Seeds 0 and 90 must produce different
// bytes, and seed 0 twice the same bytes.
TEST(PictureEncoder, SceneSeedChangesThePicture) {
    const Encoded a = EncodeRun(320, 240, 1, 0, 1, PictureEncoder::Options{.sceneSeed = 0});
    const Encoded b = EncodeRun(320, 240, 1, 0, 1, PictureEncoder::Options{.sceneSeed = 90});
    const Encoded c = EncodeRun(320, 240, 1, 0, 1, PictureEncoder::Options{.sceneSeed = 0});
    ASSERT_EQ(a.units.size(), 1u);
    ASSERT_EQ(b.units.size(), 1u);
    ASSERT_EQ(c.units.size(), 1u);
    EXPECT_NE(a.units[0], b.units[0]);
    EXPECT_EQ(a.units[0], c.units[0]);  // the same seed gives the same bytes
}

// small is the rate divided by fps, rounded down: 16000/30 gives 533, 8000/30 gives 266, and
// 11025/15 is exactly 735. Frames hold small or small+1 samples. For 16000 at 30 fps, that means
// 10 frames of 534 and 20 of 533 in every second.
TEST(ToneGenerator, FramesHoldExactlyTheSampleRatePerSecond) {
    struct Case { int rate, fps; uint32_t small; };
    const Case cases[] = {{16000, 30, 533}, {8000, 30, 266}, {11025, 15, 735}, {16000, 1, 16000}};
    for (const Case& c : cases) {
        ToneGenerator tone(c.rate, c.fps, 440.0);
        ASSERT_TRUE(tone.ok());
        EXPECT_EQ(tone.NominalSamplesPerFrame(), c.small);
        // Any fps consecutive frames hold one second, whatever the start.
        for (uint64_t start : {uint64_t{0}, uint64_t{7}, uint64_t{123456789}}) {
            uint64_t total = 0;
            for (int i = 0; i < c.fps; ++i) {
                // The start frames 0, 7 and 123456789 show the one-second total holds wherever the
                // window begins.
                const uint32_t n = tone.SamplesInFrame(start + i);
                EXPECT_TRUE(n == c.small || n == c.small + 1) << n;
                EXPECT_EQ(tone.Frame(start + i).size(), n);
                total += n;
            }
            EXPECT_EQ(total, static_cast<uint64_t>(c.rate)) << c.rate << "/" << c.fps;
        }
    }
}

TEST(ToneGenerator, ToneIsCentredContinuousAndOfTheAskedFrequency) {
    const int rate = 16000, fps = 30;
    for (double hz : {440.0, 1000.0, 262.5}) {
        // The 64 passed here is the same 64 the step bound at the end multiplies by.
        ToneGenerator tone(rate, fps, hz, 64);
        std::vector<uint8_t> all;
        // A large start frame checks that the tone's phase stays continuous far from frame 0.
        const uint64_t firstFrame = 90000;  // an hour into a recording
        for (int i = 0; i < 2 * fps; ++i) {
            const std::vector<uint8_t> f = tone.Frame(firstFrame + i);
            all.insert(all.end(), f.begin(), f.end());
        }
        // 60 frames at 30 fps make two seconds, that is 32000 samples.
        ASSERT_EQ(all.size(), static_cast<size_t>(2 * rate));
        double sum = 0;
        int upCrossings = 0, maxStep = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            sum += all[i];
            if (i > 0) {
                // Counts rising crossings of the 128 midpoint: about one per cycle, so about 2*hz
                // over two seconds, or 880 for 440 Hz.
                if (all[i - 1] < 128 && all[i] >= 128) ++upCrossings;
                maxStep = std::max(maxStep, std::abs(int(all[i]) - int(all[i - 1])));
            }
        }
        // Unsigned 8-bit samples centred on 128 must average 128 within half a step.
        EXPECT_NEAR(sum / all.size(), 128.0, 0.5) << hz;
        EXPECT_NEAR(upCrossings, 2 * hz, 2) << hz;
        // No jump at frame joins beyond what the sine itself does per sample.
        const double slope = 64.0 * 2 * 3.14159265 * hz / rate;
        EXPECT_LE(maxStep, static_cast<int>(std::ceil(slope)) + 1) << hz;
    }
}

TEST(ToneGenerator, ZeroFrequencyIsSilenceAndBadRatesGiveNothing) {
    ToneGenerator silent(8000, 30, 0.0);
    const std::vector<uint8_t> f = silent.Frame(1);
    ASSERT_EQ(f.size(), 267u);  // 8000/30: frame 1 runs from sample 266 to 533
    // A zero frequency gives the midpoint value 0x80 in every sample.
    for (uint8_t s : f) ASSERT_EQ(s, 0x80);

    ToneGenerator bad(0, 30, 440.0);
    EXPECT_FALSE(bad.ok());
    // A generator that is not ok gives empty frames instead of failing.
    EXPECT_TRUE(bad.Frame(0).empty());
    EXPECT_FALSE(ToneGenerator(8000, 0, 440.0).ok());
}
