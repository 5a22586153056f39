/*
 * Builds a single-threaded FFmpeg filter graph with three sources: a test pattern, a mandelbrot
 * rendered small and scaled up, and a rule-110 automaton. Their outputs are blended, covered with
 * seeded temporal noise and fed into a buffersink. The constructor records failures in error_
 * instead of throwing, so callers must check ok() before Paint. Each Paint pulls the sink's next
 * frame and copies its three yuv420p planes row by row into the caller's planes.
 */
#include "TextureScene.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace corvid::mkcard {

TextureScene::TextureScene(int width, int height, int fps, uint32_t seed) {
    graph_ = avfilter_graph_alloc();
    frame_ = av_frame_alloc();
    if (!graph_ || !frame_) {
        error_ = "out of memory";
        return;
    }
    graph_->nb_threads = 1;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Renders the mandelbrot at a quarter of each side, but at least 16 pixels, and scales it back
    // up: 1280x640 gives 320x160.
    const std::string small = std::to_string(std::max(16, width / 4)) + "x" + std::to_string(std::max(16, height / 4));
    const std::string rate = std::to_string(fps);
    const std::string description =
        "testsrc2=s=" + size + ":r=" + rate + ",format=yuv420p[a];" +
        "mandelbrot=s=" + small + ":r=" + rate + ",scale=" + size + ",format=yuv420p[b];" +
        "cellauto=s=" + size + ":r=" + rate + ":rule=110:random_fill_ratio=0.5:random_seed=" +
        std::to_string(seed % 100000) + ",format=yuv420p[c];" +
        "[a][b]blend=all_mode=average[ab];[ab][c]blend=all_mode=overlay:all_opacity=0.25," +
        "noise=alls=10:allf=t+u:all_seed=" + std::to_string(seed % 100000) + ",format=yuv420p[out]";
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = avfilter_inout_alloc();
    const AVFilter* buffersink = avfilter_get_by_name("buffersink");
    if (!inputs || !buffersink ||
        avfilter_graph_create_filter(&sink_, buffersink, "out", nullptr, nullptr, graph_) < 0) {
        avfilter_inout_free(&inputs);
        error_ = "cannot make the texture filter graph";
        return;
    }
    // Naming the sink's pad "out" lets the parser link the description's final [out] label to the
    // sink; every other label is consumed inside the description.
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    const int r = avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr);
    // The parser rewrites both lists, so any entries it leaves are freed here whether or not
    // parsing succeeded.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (r < 0 || avfilter_graph_config(graph_, nullptr) < 0) error_ = "cannot configure the texture filter graph";
}

TextureScene::~TextureScene() {
    av_frame_free(&frame_);
    avfilter_graph_free(&graph_);
}

bool TextureScene::Paint(const PicturePlanes& p) {
    if (!ok()) return false;
    // Releases the previous picture's buffers before the sink refills the same frame.
    av_frame_unref(frame_);
    // The size and format must match the caller's planes exactly, because the copies below use the
    // planes' dimensions to read from the frame.
    if (av_buffersink_get_frame(sink_, frame_) < 0 || frame_->width != p.width || frame_->height != p.height ||
        frame_->format != AV_PIX_FMT_YUV420P) {
        error_ = "the texture filter graph gave no picture";
        return false;
    }
    // Copies row by row because the frame's linesize and the planes' strides can differ; only w
    // bytes of each row are taken.
    auto copy = [](uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
        for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * dstStride, src + size_t(y) * srcStride, size_t(w));
    };
    copy(p.y, p.yStride, frame_->data[0], frame_->linesize[0], p.width, p.height);
    // The chroma planes are half size each way: 1280x640 luma gives 640x320 chroma.
    copy(p.u, p.cStride, frame_->data[1], frame_->linesize[1], p.width / 2, p.height / 2);
    copy(p.v, p.cStride, frame_->data[2], frame_->linesize[2], p.width / 2, p.height / 2);
    return true;
}

}  // namespace corvid::mkcard
