/*
 * Builds and runs a libavfilter graph that applies a gamma curve to the luma of yuv420p pictures.
 * Build must run before Apply. It tears down any old graph, links a buffer source and a buffer
 * sink through the lutyuv description chosen by width, and records the size only on success. Apply
 * pushes one clone of the picture through the graph and pulls one filtered picture out, numbering
 * pictures that lack timestamps in order.
 */
#include "playback/NightFilter.h"

#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

namespace corvid {

std::string NightFilterDescription(int width) {
    // For example, width 1920 gives gammaval(0.40).
    const char* gamma = width == 1280 ? "0.50" : width == 2048 ? "0.45" : "0.40";
    return std::string("lutyuv=y=gammaval(") + gamma + ")";
}

CNightFilter::~CNightFilter() { Release(); }

void CNightFilter::Release() {
    if (graph_) avfilter_graph_free(&graph_);
    source_ = sink_ = nullptr;
    nextPts_ = 0;
}

bool CNightFilter::Build(int width, int height) {
    Release();
    graph_ = avfilter_graph_alloc();
    if (!graph_) return false;
    char args[160];
    // The source's arguments fix size, pixel format and time base, so pictures of another size
    // need a new Build.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width,
                  height, int(AV_PIX_FMT_YUV420P), 1001, 60000, 1, 1);
    const AVFilter* buffer = avfilter_get_by_name("buffer");
    const AVFilter* sink = avfilter_get_by_name("buffersink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = buffer && sink && outputs && inputs &&
              avfilter_graph_create_filter(&source_, buffer, "in", args, nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, sink, "out", nullptr, nullptr, graph_) >= 0;
    if (ok) {
        const enum AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        // The sink is restricted to yuv420p output.
        ok = av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) >= 0;
    }
    if (ok) {
        // The description's open ends are named in and out: its input joins the source, and its
        // output joins the sink.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        const std::string description = NightFilterDescription(width);
        ok = avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    // Both lists are freed on every path, whatever the parse left in them.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // A failed build leaves no graph and a size of 0 × 0.
    if (!ok) Release();
    width_ = ok ? width : 0;
    height_ = ok ? height : 0;
    return ok;
}

bool CNightFilter::Apply(const AVFrame* picture, AVFrame* out) {
    if (!graph_ || !picture || !out) return false;
    // The decoder flags full range as yuvj420p; the graph takes the same planes as yuv420p.
    AVFrame* in = av_frame_clone(picture);
    if (!in) return false;
    in->format = AV_PIX_FMT_YUV420P;
    // A picture without pts takes the next number in order. Each call sets nextPts_ to one past
    // the picture's pts.
    if (in->pts == AV_NOPTS_VALUE) in->pts = nextPts_;
    nextPts_ = in->pts + 1;
    // With KEEP_REF the clone stays ours, so it is freed right after.
    const int added = av_buffersrc_add_frame_flags(source_, in, AV_BUFFERSRC_FLAG_KEEP_REF);
    av_frame_free(&in);
    if (added < 0) return false;
    // Returns false when the sink has no picture ready.
    return av_buffersink_get_frame(sink_, out) >= 0;
}

} // namespace corvid
