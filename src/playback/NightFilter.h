// The night view: a gamma curve on the luma of each decoded picture, through a
// libavfilter graph "buffer" → lutyuv=y=gammaval(g) → "buffersink". The gamma
// depends on the picture width: 0.50 for 1280, 0.45 for 2048, 0.40 otherwise.
#pragma once

#include <string>

extern "C" {
struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;
}

namespace corvid {

// "lutyuv=y=gammaval(0.50)" and its kin, by picture width.
std::string NightFilterDescription(int width);

class CNightFilter {
public:
    CNightFilter() = default;
    CNightFilter(const CNightFilter&) = delete;
    CNightFilter& operator=(const CNightFilter&) = delete;
    ~CNightFilter();

    // Builds the graph for yuv420p pictures of width × height (time base 1001/60000,
    // pixel aspect 1/1).
    bool Build(int width, int height);
    void Release();
    bool IsBuilt() const { return graph_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Filters `picture` into `out` (a fresh reference the caller unrefs). False on failure.
    bool Apply(const AVFrame* picture, AVFrame* out);

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    long long nextPts_ = 0;
    int width_ = 0, height_ = 0;
};

} // namespace corvid
