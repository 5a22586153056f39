/*
 * Pure arithmetic for a printout: the frames of the series, how they split into pages, how a page
 * maps between layouts, and the text size for a paper.
 */
#include "jobs/PrintPlan.h"

#include <algorithm>

namespace corvid {

PrintSeries PrintShownFrame(uint32_t current) {
    return PrintSeries{current, 0, 1};
}

PrintSeries PlanPrintSeries(uint8_t framesPerSecond, uint16_t secondsPerStep, uint32_t frameCount,
                            uint32_t current, uint32_t seconds, uint32_t rateValue) {
    PrintSeries s;
    s.first = current;
    // With one second per step the recording gives framesPerSecond × 3600 frames an hour. For
    // example, 10 frames a second is 36000, and a chosen rate of 3600 an hour gives step 10.
    const uint64_t recordingRate = secondsPerStep == 1 ? uint64_t(framesPerSecond) * 3600 : 3600;
    // A rate above the recording's own (never offered) still takes every frame.
    s.step = rateValue ? uint32_t(std::max<uint64_t>(1, recordingRate / rateValue)) : 1;
    const uint64_t product = uint64_t(seconds) * rateValue;
    // Ceiling division: 10 seconds at 60 an hour is 600 / 3600, which rounds up to one picture.
    uint64_t m = product / 3600 + (product % 3600 != 0 ? 1 : 0);
    m = std::max<uint64_t>(m, 1);
    if (current < frameCount) {
        const uint64_t left = uint64_t(frameCount) - current;   // frames from the first to the end
        // Cuts the count only when m pictures could pass the end. With 100 frames from current 90,
        // left is 10; step 3 and m 5 give 9 < 15, so m becomes 4 (frames 90, 93, 96, 99).
        if (left - 1 < uint64_t(s.step) * m) m = (left + s.step - 1) / s.step;
    } else {
        m = 1;
    }
    s.count = uint32_t(std::min<uint64_t>(m, 0xFFFFFFFFu));
    return s;
}

uint32_t PrintPageCount(uint8_t layout, uint32_t pictures) {
    return layout == kPrintFourUp ? (pictures + 3) / 4 : pictures;
}

std::vector<uint32_t> PrintPagePictures(uint8_t layout, uint32_t page, uint32_t pictures) {
    std::vector<uint32_t> out;
    if (page == 0) return out;
    if (layout != kPrintFourUp) {
        if (page <= pictures) out.push_back(page - 1);
        return out;
    }
    // Four-up page 2 of 6 pictures yields indexes 4 and 5, and the 64-bit k keeps page × 4 from
    // wrapping.
    for (uint64_t k = uint64_t(page - 1) * 4; k < uint64_t(page) * 4 && k < pictures; ++k)
        out.push_back(uint32_t(k));
    return out;
}

uint32_t PrintPageAfterSwitch(uint8_t from, uint8_t to, uint32_t page) {
    if (page == 0 || from == to) return page;
    // Four-up page 2 becomes one-up page 5, and going back, (5 − 1) / 4 + 1 gives 2.
    if (to == kPrintOneUp) return 4 * page - 3;
    return (page - 1) / 4 + 1;
}

int PrintTextSize(int paperCode, uint8_t layout) {
    const bool one = layout != kPrintFourUp;
    switch (paperCode) {
    case 8: case 63: case 67: case 68: case 76:   // A3 family
        return one ? 26 : 14;
    case 11: case 61: case 64: case 78:           // A5 family
        return one ? 10 : 6;
    case 66:                                      // A2
        return one ? 30 : 16;
    default:                                      // A4 family and every other paper
        return one ? 20 : 10;
    }
}

} // namespace corvid
