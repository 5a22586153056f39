// The movie dialog's frame-rate choices and the section search over frame times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "record/TimeValue.h"

namespace corvid {

struct RateChoice {
    std::string label; // "10コマ/秒"
    uint16_t value = 0;
};

// The choices for a recording of `framesPerSecond` frames per unit and the given
// seconds per frame step (1, 60 or 3600), in combo order; the first is the default.
std::vector<RateChoice> FrameRateChoices(uint8_t framesPerSecond, uint16_t secondsPerStep);

// Output pictures of a section: every `step` = fps / f frames, ⌈frames / step⌉ in all.
uint32_t FrameStep(uint8_t framesPerSecond, uint16_t rateValue);

struct MovieSection {
    uint32_t startFrame = 0; // first frame of the section
    uint32_t endFrame = 0;   // one past its last frame
};

// What the search needs of the recording: refresh frame f and give its time (0 for a
// frame without time); status 0 or 1 goes on (1 is remembered), 2 and more stop.
using FrameTimeFn = std::function<uint8_t(uint32_t f, TimeValue& time)>;
// Progress positions 0..50 as the scans advance.
using SectionProgressFn = std::function<void(int position)>;

// Finds the frames of the section [start, end] of a recording of frameCount frames:
// bisection until fewer than 513 frames remain, then a scan up for the first frame
// not before start and a scan down for the last frame not after end. With start not
// before end and `wholeRecording`, the section is the whole recording. The result
// code is the OR of the refresh statuses (2 or more ends the search at once).
uint8_t FindMovieSection(uint32_t frameCount, TimeValue start, TimeValue end, bool wholeRecording,
                         uint8_t framesPerSecond, const FrameTimeFn& timeOf, const SectionProgressFn& progress,
                         MovieSection& out);

} // namespace corvid
