// The print's arithmetic: which frames a printout holds, how they fall on pages of
// one or four pictures, and the text size a paper asks for.
#pragma once

#include <cstdint>
#include <vector>

namespace corvid {

// Pictures per page: one (layout 1) or four (layout 2).
inline constexpr uint8_t kPrintOneUp = 1;
inline constexpr uint8_t kPrintFourUp = 2;

// The pictures of a printout: picture k (0-based, below count) is frame first + k × step.
struct PrintSeries {
    uint32_t first = 0;
    uint32_t step = 0;
    uint32_t count = 1;
    uint32_t Frame(uint32_t k) const { return first + k * step; }
};

// "表示中の静止画": the frame on screen alone.
PrintSeries PrintShownFrame(uint32_t current);

// "コマ数指定": `seconds` seconds at `rateValue` frames per hour from frame `current`
// of a recording of `frameCount` frames, `framesPerSecond` frames per unit and
// `secondsPerStep` (1, 60, 3600) seconds per frame step. The step is the recording's
// rate in frames per hour divided by the chosen rate; the count is seconds × rate /
// 3600 rounded up (at least 1), cut where the series would pass the last frame.
PrintSeries PlanPrintSeries(uint8_t framesPerSecond, uint16_t secondsPerStep, uint32_t frameCount,
                            uint32_t current, uint32_t seconds, uint32_t rateValue);

// Pages of `pictures` pictures in a layout: one per picture, or ⌈pictures / 4⌉.
uint32_t PrintPageCount(uint8_t layout, uint32_t pictures);

// The pictures (0-based indexes into the series) on page `page` (from 1).
std::vector<uint32_t> PrintPagePictures(uint8_t layout, uint32_t page, uint32_t pictures);

// The page that shows the same picture after switching from layout `from` on page
// `page` to layout `to`: one-up shows the first picture of the four-up page
// (4 × page − 3), four-up the page that holds the one-up page's picture.
uint32_t PrintPageAfterSwitch(uint8_t from, uint8_t to, uint32_t page);

// Text size on paper (hundredths of an inch) by the paper's size code (the printer
// drivers' numbering: 9 A4, 8 A3, 11 A5, 66 A2, …) and the layout.
int PrintTextSize(int paperCode, uint8_t layout);

} // namespace corvid
