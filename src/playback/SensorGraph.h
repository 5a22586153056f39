// The sensor graph's model: every frame's X, Y and Z acceleration and time, the
// small graph's 30-second window around the current frame, the wide history graph,
// the vertical scale, the trigger marks, and the mapping of clicks to frames. It does
// no drawing: the window's painter asks it where every sample goes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "record/TimeValue.h"

namespace corvid {

class CSensorGraph {
public:
    // The drawing areas in pixels.
    static constexpr int kSmallWidth = 251, kSmallHeight = 88, kSmallCentreY = 44;
    static constexpr int kLargeWidth = 956, kLargeHeight = 120, kLargeCentreY = 60;
    static constexpr uint8_t kDefaultScale = 2;

    // Sets the count, the rate and the window; allocates zeroed arrays.
    void Prepare(uint32_t sampleCount, uint32_t framesPerSecond);
    // Whole arrays (history recordings); each as long as the sample count.
    void SetAll(std::span<const int16_t> x, std::span<const int16_t> y, std::span<const int16_t> z,
                std::span<const TimeValue> times);
    // One block of samples from `first` (a range indexed in the background); false and
    // nothing changes before Prepare or for a block outside the recording.
    bool SetBlock(std::span<const int16_t> x, std::span<const int16_t> y, std::span<const int16_t> z,
                  std::span<const TimeValue> times, uint32_t first);
    void SetSpeeds(std::span<const uint16_t> speeds);
    // First samples of the continuous runs (history recordings); always starts with 0.
    void SetRuns(std::vector<uint32_t> runs);
    void ComputeSteps();
    // The trigger frames; their labels are set by the caller (one per frame).
    void SetTriggerMarks(std::span<const uint32_t> frames);
    std::vector<std::string> triggerLabels;
    void Clear();

    // Scale 1 … 4 (values outside are ignored); the +/- buttons move by one.
    void SetScale(uint8_t scale);
    uint8_t Scale() const { return scale_; }
    void ZoomIn() { SetScale(scale_ > 1 ? scale_ - 1 : 1); }
    void ZoomOut() { SetScale(scale_ < 4 ? scale_ + 1 : 4); }
    // Pixels per G.
    int SmallFactor() const;
    int LargeFactor() const;
    // The scale labels top to bottom (the 5012, 5011, 5013, 5014 texts): "2.0", "1.0", "-1.0", "-2.0".
    static std::vector<std::string> ScaleLabels(uint8_t scale);

    // ---- Small graph ----
    // The first sample of the window that shows `current`.
    uint32_t WindowStart(uint32_t current) const;
    // x of the window's i-th sample.
    int SmallX(uint32_t i) const { return int((uint64_t(i) * smallStep_) >> 10); }
    int SmallY(int v) const { return kSmallCentreY - v * SmallFactor() / 1000; }
    // The frame under a click at x (pixels from the graph's left edge).
    uint32_t FrameAtSmallX(int x, uint32_t current) const;
    // Times at the window's start, centre and end (kNullTime when unknown).
    TimeValue WindowTime(uint32_t current, int which) const;

    // ---- History graph ----
    // x of sample f in the wide graph.
    int LargeX(uint32_t f) const;
    int LargeY(int v) const { return kLargeCentreY - v * LargeFactor() / 1000; }
    // The frame under a click at x of the wide graph.
    uint32_t FrameAtLargeX(int x) const;
    // The run that holds sample f.
    size_t RunOf(uint32_t f) const;
    // Whether samples are placed by their time (runs apart) rather than by their number.
    bool LargeByTime() const { return largeByTime_; }
    // The history graph's time labels: first sample, middle of the time span, last sample.
    TimeValue LargeTime(int which) const;

    bool Allocated() const { return allocated_; }
    bool HasData() const { return hasData_; }
    bool Loading() const { return allocated_ && !hasData_; }
    uint32_t SampleCount() const { return count_; }
    uint32_t FramesPerSecond() const { return fps_; }
    uint32_t Window() const { return window_; }
    uint32_t SmallStep() const { return smallStep_; }
    uint32_t SmallClickStep() const { return smallClickStep_; }
    uint32_t LargeStep() const { return largeStep_; }
    uint32_t LargeClickStep() const { return largeClickStep_; }
    const std::vector<int16_t>& X() const { return x_; }
    const std::vector<int16_t>& Y() const { return y_; }
    const std::vector<int16_t>& Z() const { return z_; }
    const std::vector<TimeValue>& Times() const { return times_; }
    const std::vector<uint16_t>& Speeds() const { return speeds_; }
    const std::vector<uint32_t>& Runs() const { return runs_; }
    const std::vector<uint32_t>& TriggerMarks() const { return marks_; }

private:
    std::vector<int16_t> x_, y_, z_;
    std::vector<TimeValue> times_;
    std::vector<uint16_t> speeds_;
    std::vector<uint32_t> runs_;
    std::vector<uint32_t> marks_;
    uint32_t count_ = 0, fps_ = 0, window_ = 0;
    uint32_t smallStep_ = 0, smallClickStep_ = 0, largeStep_ = 0, largeClickStep_ = 0;
    uint8_t scale_ = kDefaultScale;
    bool allocated_ = false, hasData_ = false, largeByTime_ = false;
};

// The starts of the continuous runs of a history recording's samples: the first
// sample, and every sample whose time is earlier than the one before it or more than
// two seconds after it.
std::vector<uint32_t> RunStarts(std::span<const TimeValue> times);

// "%H:%M:%S" of a graph time; "" for the null time.
std::string GraphTimeText(TimeValue t);

} // namespace corvid
