/*
 * Holds one recording's accelerations, times and speeds for drawing and converts between frames
 * and pixel x on two views: a small one showing a window of up to 30 seconds around the current
 * frame, and a large one covering the whole recording. Pixel steps are fixed point, 1/1024 for the
 * small view and the large view's clicks, 1/65536 for the large view's positions. When times are
 * known and break into more than two runs, the large view places samples by time so that gaps take
 * space. Prepare must come first; it runs ComputeSteps while every time is still null, so the time
 * axis is chosen only when ComputeSteps runs after times and runs are set.
 */
#include "playback/SensorGraph.h"

#include <algorithm>

#include "record/TimeText.h"

namespace corvid {

namespace {

constexpr int kSmallFactors[] = {44, 22, 15, 11};
constexpr int kLargeFactors[] = {60, 30, 22, 15};

// The caller keeps count within both spans; nothing here checks the sizes.
template <typename T>
void CopyInto(std::vector<T>& to, std::span<const T> from, uint32_t first, uint32_t count) {
    std::copy(from.begin(), from.begin() + count, to.begin() + first);
}

} // namespace

void CSensorGraph::Prepare(uint32_t sampleCount, uint32_t framesPerSecond) {
    count_ = sampleCount;
    fps_ = framesPerSecond;
    // For example 1000 samples at 15 fps give a window of 450; a recording shorter than 30 seconds
    // is shown whole.
    window_ = std::min<uint64_t>(sampleCount, uint64_t(framesPerSecond) * 30);
    x_.assign(sampleCount, 0);
    y_.assign(sampleCount, 0);
    z_.assign(sampleCount, 0);
    times_.assign(sampleCount, kNullTime);
    speeds_.assign(sampleCount, 0);
    runs_.assign(1, 0);
    allocated_ = true;
    hasData_ = false;
    ComputeSteps();
}

void CSensorGraph::SetAll(std::span<const int16_t> x, std::span<const int16_t> y, std::span<const int16_t> z,
                          std::span<const TimeValue> times) {
    SetBlock(x, y, z, times, 0);
}

bool CSensorGraph::SetBlock(std::span<const int16_t> x, std::span<const int16_t> y, std::span<const int16_t> z,
                            std::span<const TimeValue> times, uint32_t first) {
    if (!allocated_ || first >= count_) return false;
    // Limited by the shortest span and the room left: with 1000 samples, first 900 and spans of
    // 200, 100 values are copied.
    const uint32_t n = uint32_t(std::min({x.size(), y.size(), z.size(), times.size(), size_t(count_ - first)}));
    CopyInto(x_, x, first, n);
    CopyInto(y_, y, first, n);
    CopyInto(z_, z, first, n);
    CopyInto(times_, times, first, n);
    hasData_ = true;
    return true;
}

void CSensorGraph::SetSpeeds(std::span<const uint16_t> speeds) {
    if (!allocated_) return;
    CopyInto(speeds_, speeds, 0, uint32_t(std::min(speeds.size(), size_t(count_))));
}

void CSensorGraph::SetRuns(std::vector<uint32_t> runs) {
    // Starts outside the samples are dropped, then sorted, deduplicated and 0 forced first: {500,
    // 0, 500, 1200} with 1000 samples gives {0, 500}.
    std::erase_if(runs, [&](uint32_t r) { return r >= count_; });
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    if (runs.empty() || runs.front() != 0) runs.insert(runs.begin(), 0);
    runs_ = std::move(runs);
}

void CSensorGraph::ComputeSteps() {
    // 251 pixels spread over window-1 samples: a window of 450 gives 251*1024/449 = 572, and its
    // click step 450*1024/251 = 1835.
    smallStep_ = window_ < 2 ? 251u * 1024 : 251u * 1024 / (window_ - 1);
    smallClickStep_ = window_ * 1024 / 251;
    largeClickStep_ = uint32_t(uint64_t(count_) * 1024 / 956);
    largeByTime_ = false;
    if (count_ >= 2 && times_[0] != kNullTime && times_[count_ - 1] != kNullTime) {
        const int64_t s = (times_[count_ - 1] - times_[0]) + 1;
        const int64_t span = s * int64_t(fps_) - 1;
        // Needs known end times more than one second apart and at least two breaks: times 0 to 99
        // at 15 fps give span 1499 and a step of 956*65536/1499 = 41796.
        if (s > 1 && runs_.size() > 2 && span > 0) {
            largeStep_ = uint32_t(956LL * 65536 / span);
            largeByTime_ = true;
            return;
        }
    }
    // By index instead: 1000 samples give 956*65536/999 = 62715.
    largeStep_ = count_ < 2 ? 956u * 65536 : uint32_t(956ULL * 65536 / (count_ - 1));
}

void CSensorGraph::SetTriggerMarks(std::span<const uint32_t> frames) {
    marks_.assign(frames.begin(), frames.end());
    // Each mark gets an empty label; any earlier labels are lost.
    triggerLabels.assign(marks_.size(), std::string());
}

void CSensorGraph::Clear() {
    // The chosen scale survives a Clear; everything else returns to defaults.
    const uint8_t scale = scale_;
    *this = CSensorGraph{};
    scale_ = scale;
}

void CSensorGraph::SetScale(uint8_t scale) {
    // Values outside 1 to 4 are ignored, which keeps the factor tables' indexes in range.
    if (scale >= 1 && scale <= 4) scale_ = scale;
}

int CSensorGraph::SmallFactor() const { return kSmallFactors[scale_ - 1]; }
int CSensorGraph::LargeFactor() const { return kLargeFactors[scale_ - 1]; }

std::vector<std::string> CSensorGraph::ScaleLabels(uint8_t scale) {
    switch (scale) {
    case 1: return {"1.0", "0.5", "-0.5", "-1.0"};
    case 3: return {"3.0", "1.5", "-1.5", "-3.0"};
    case 4: return {"4.0", "2.0", "-2.0", "-4.0"};
    default: return {"2.0", "1.0", "-1.0", "-2.0"};
    }
}

// With 1000 samples and a window of 450 (half 225): current 100 gives 0, 900 gives 550 and 500
// gives 275.
uint32_t CSensorGraph::WindowStart(uint32_t current) const {
    const uint32_t half = window_ / 2;
    if (current < half) return 0;
    if (current > count_ - half) return count_ - window_;
    return current - half;
}

uint32_t CSensorGraph::FrameAtSmallX(int x, uint32_t current) const {
    if (count_ == 0) return 0;
    x = std::clamp(x, 0, kSmallWidth - 1);
    // The pixel's offset from the window's left edge, in samples.
    const int64_t f = (int64_t(x) * smallClickStep_) >> 10;
    int64_t frame;
    if (window_ < count_) {
        const uint32_t half = window_ / 2;
        if (current < half)
            frame = f;
        else if (current > count_ - half)
            frame = int64_t(count_) + f - window_;
        else
            frame = int64_t(current) + ((int64_t(smallClickStep_) * (x - 125)) >> 10);
    } else {
        frame = f;
    }
    return uint32_t(std::clamp<int64_t>(frame, 0, int64_t(count_) - 1));
}

TimeValue CSensorGraph::WindowTime(uint32_t current, int which) const {
    if (count_ == 0 || window_ == 0) return kNullTime;
    const uint32_t w0 = WindowStart(current);
    // which 0 is the window's first sample, 1 its middle, anything else its last.
    const uint32_t i = which == 0 ? w0 : which == 1 ? w0 + window_ / 2 : w0 + window_ - 1;
    return i < count_ ? times_[i] : kNullTime;
}

size_t CSensorGraph::RunOf(uint32_t f) const {
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), f);
    // The run whose start is the last one not above f: with runs {0, 500}, frame 499 is in run 0
    // and 500 in run 1.
    return it == runs_.begin() ? 0 : size_t(it - runs_.begin()) - 1;
}

namespace {
// Samples from the recording's first one to the start of run r, on the time axis.
int64_t RunOffset(const std::vector<TimeValue>& times, uint32_t start, uint32_t fps) {
    // A null time at either end puts the run at offset 0.
    if (times[start] == kNullTime || times[0] == kNullTime) return 0;
    return std::max<int64_t>(0, (times[start] - times[0]) * int64_t(fps));
}
} // namespace

int CSensorGraph::LargeX(uint32_t f) const {
    if (count_ == 0) return 0;
    f = std::min(f, count_ - 1);
    int64_t samples = f;
    if (largeByTime_) {
        const uint32_t start = runs_[RunOf(f)];
        // On the time axis a sample sits at its run's offset plus its place within that run.
        samples = RunOffset(times_, start, fps_) + (f - start);
    }
    // The result may reach one pixel outside the graph on either side.
    return int(std::clamp<int64_t>((samples * int64_t(largeStep_)) >> 16, -1, kLargeWidth + 1));
}

uint32_t CSensorGraph::FrameAtLargeX(int x) const {
    if (count_ == 0) return 0;
    x = std::clamp(x, 0, kLargeWidth - 1);
    if (!largeByTime_ || largeStep_ == 0)
        return uint32_t(std::min<uint64_t>((uint64_t(x) * largeClickStep_) >> 10, count_ - 1));
    // The sample offset under x on the time axis, then the run that holds it or the
    // nearer edge of the nearest run.
    const int64_t target = (int64_t(x) << 16) / largeStep_;
    uint32_t best = 0;
    int64_t bestDistance = -1;
    for (size_t r = 0; r < runs_.size(); ++r) {
        const uint32_t start = runs_[r];
        const uint32_t end = r + 1 < runs_.size() ? runs_[r + 1] - 1 : count_ - 1;
        const int64_t first = RunOffset(times_, start, fps_);
        const int64_t last = first + (end - start);
        int64_t distance = 0;
        uint32_t frame;
        if (target < first) {
            distance = first - target;
            frame = start;
        } else if (target > last) {
            distance = target - last;
            frame = end;
        } else {
            frame = start + uint32_t(target - first);
        }
        // Ties keep the earlier run, since only a strictly smaller distance replaces the best.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = frame;
        }
    }
    return best;
}

TimeValue CSensorGraph::LargeTime(int which) const {
    if (count_ == 0) return kNullTime;
    const TimeValue first = times_[0], last = times_[count_ - 1];
    if (which == 0) return first;
    if (which == 2) return last;
    // On the time axis the middle label is halfway in time, otherwise the middle sample's own
    // time.
    if (largeByTime_) return first + (last - first) / 2;
    return times_[count_ / 2];
}

std::vector<uint32_t> RunStarts(std::span<const TimeValue> times) {
    std::vector<uint32_t> runs;
    if (times.empty()) return runs;
    runs.push_back(0);
    for (size_t i = 1; i < times.size(); ++i) {
        const TimeValue a = times[i - 1], b = times[i];
        if (a == kNullTime || b == kNullTime) continue;
        // A new run starts where time goes back or jumps by more than 2; null times never start
        // one: times 10, 11, 12, 20, 21 give {0, 3}.
        if (b < a || b - a > 2) runs.push_back(uint32_t(i));
    }
    return runs;
}

// A null time gives empty text rather than a formatted value.
std::string GraphTimeText(TimeValue t) { return t == kNullTime ? std::string() : FormatTimePattern(t, "%H:%M:%S"); }

} // namespace corvid
