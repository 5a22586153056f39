// The still conversion's arithmetic: the rate items of a recording, the frames of a
// series, the file names, and the checks made before a conversion starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/TimeValue.h"

namespace corvid {

// One item of the rate combo: its text and its rate in frames per hour.
struct StillRateItem {
    std::string label;   // "10コマ/秒"
    uint32_t value = 0;  // 36000
};

// The items offered for a recording of `framesPerSecond` frames per unit and
// `secondsPerStep` (1, 60 or 3600) seconds per frame step, highest rate first; the
// first is selected. Other steps offer none.
std::vector<StillRateItem> StillRateItems(uint8_t framesPerSecond, uint16_t secondsPerStep);

// The largest number of seconds the spin offers from frame `current`:
// ⌈(frameCount − current) / q⌉ with q = the frame rate for one-second steps, else 1.
uint32_t StillSecondsLimit(uint8_t framesPerSecond, uint16_t secondsPerStep, uint32_t frameCount,
                           uint32_t current);

// The frames of a series: start, start + step, … while below end.
struct StillSeries {
    uint32_t step = 1;
    uint32_t start = 0;
    uint32_t end = 0;     // one past the last frame that may be taken
    uint32_t count = 0;   // (end − start) / step: what the progress counts
    std::vector<uint32_t> Frames() const;
};

// A series of `seconds` seconds at `rateValue` frames per hour from frame `current`
// of a recording of `frameCount` frames. The step is the recording's rate in frames
// per hour (fps × 3600 for one-second steps, else 3600) divided by the chosen rate;
// the end never passes the recording's last frame.
StillSeries PlanStillSeries(uint8_t framesPerSecond, uint16_t secondsPerStep, uint32_t frameCount,
                            uint32_t current, uint32_t seconds, uint32_t rateValue);

// The file of frame f (0-based): folder + "/" + the frame time "%Y%m%d_%H%M%S" + "_"
// + f + 1 zero-padded to 5, 4, 3 or 2 digits as the frame count reaches 10000, 1000,
// 100 or less.
std::string StillFileName(const std::string& folder, TimeValue frameTime, uint32_t frame, uint32_t frameCount);

// Checks of the start button: the folder must be an existing directory
// ("指定したフォルダが存在していません。"), short enough for the names
// ("ファイル名が長すぎます。") and free of wildcards and control characters
// ("ファイル名に利用できない文字が含まれています。"); the seconds text must be a
// positive decimal number ("有効な数値を入力してください。"). Returns the message
// (shown with the caption "エラー"), or "" with `seconds` set.
std::string CheckStillStart(const std::string& folder, const std::string& secondsText, uint32_t& seconds);

} // namespace corvid
