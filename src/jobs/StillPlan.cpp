/*
 * Computes the numbers of a still conversion: the rate items a recording offers, the largest span
 * in seconds, the frames of a series, each picture's file name, and the checks made before start.
 * The functions share no state. Rates are expressed in frames per hour throughout, so one-second,
 * one-minute and one-hour recordings can be compared on the same scale.
 */
#include "jobs/StillPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "jobs/ExportErrors.h"
#include "jobs/ExportTarget.h"
#include "record/TimeText.h"

namespace corvid {

std::vector<StillRateItem> StillRateItems(uint8_t framesPerSecond, uint16_t secondsPerStep) {
    std::vector<StillRateItem> items;
    const unsigned r = framesPerSecond;
    auto add = [&](bool offered, const char* label, uint32_t value) {
        if (offered) items.push_back({label, value});
    };
    // Values are frames per hour: 30 per second is 30 × 3600 = 108000. A rate is offered only if
    // the recording's rate r reaches it.
    if (secondsPerStep == 1) {
        add(r >= 30, "30コマ/秒", 108000);
        add(r >= 15, "15コマ/秒", 54000);
        add(r >= 10, "10コマ/秒", 36000);
        add(r >= 5, "5コマ/秒", 18000);
        add(true, "1コマ/秒", 3600);
        add(true, "2コマ/分", 120);
        add(true, "1コマ/分", 60);
        add(true, "12コマ/時", 12);
        add(true, "6コマ/時", 6);
    } else if (secondsPerStep == 60) {
        add(r >= 2, "2コマ/分", 120);
        add(true, "1コマ/分", 60);
        add(true, "12コマ/時", 12);
        add(true, "6コマ/時", 6);
    } else if (secondsPerStep == 3600) {
        add(r >= 12, "12コマ/時", 12);
        add(true, "6コマ/時", 6);
    }
    return items;
}

uint32_t StillSecondsLimit(uint8_t framesPerSecond, uint16_t secondsPerStep, uint32_t frameCount,
                           uint32_t current) {
    if (current >= frameCount) return 1;
    // For example, with 30 fps, one-second steps, 900 frames and current 0, the result is (900 +
    // 29) / 30 = 30 seconds. A current frame at or past the end still gives 1.
    const uint32_t q = secondsPerStep == 1 && framesPerSecond > 0 ? framesPerSecond : 1;
    return (frameCount - current + q - 1) / q;
}

std::vector<uint32_t> StillSeries::Frames() const {
    std::vector<uint32_t> frames;
    // f is 64-bit, so start + step cannot wrap around and loop forever near 2^32.
    for (uint64_t f = start; f < end; f += step) frames.push_back(uint32_t(f));
    return frames;
}

StillSeries PlanStillSeries(uint8_t framesPerSecond, uint16_t secondsPerStep, uint32_t frameCount,
                            uint32_t current, uint32_t seconds, uint32_t rateValue) {
    StillSeries s;
    const uint64_t recordingRate = secondsPerStep == 1 ? uint64_t(framesPerSecond) * 3600 : 3600;
    // A rate above the recording's own (never offered) still takes every frame.
    s.step = rateValue ? uint32_t(std::max<uint64_t>(1, recordingRate / rateValue)) : 1;
    s.start = current;
    const uint64_t product = uint64_t(seconds) * rateValue;
    // For 10 seconds at 3600 per hour: the product is 36000, which gives 10 × 30 = 300 frames past
    // current. For 10 seconds at 6 per hour: the product is 60, which gives 0 whole steps plus 1
    // for the remainder, so a single frame.
    uint64_t end = uint64_t(current) + product / 3600 * s.step + (product % 3600 != 0 ? 1 : 0);
    // An end past the last frame index is clamped to frameCount. An empty recording gives end 0,
    // and so count 0.
    if (frameCount == 0 || end > uint64_t(frameCount) - 1) end = frameCount;
    s.end = uint32_t(end);
    // Floors: 300 frames at step 30 gives a count of 10.
    s.count = s.end > s.start ? (s.end - s.start) / s.step : 0;
    return s;
}

std::string StillFileName(const std::string& folder, TimeValue frameTime, uint32_t frame, uint32_t frameCount) {
    // With 1500 frames, frame 0 gets 4 digits: "_0001.jpg". Larger counts only widen the minimum
    // width.
    const int digits = frameCount >= 10000 ? 5 : frameCount >= 1000 ? 4 : frameCount >= 100 ? 3 : 2;
    char number[24];
    std::snprintf(number, sizeof number, "_%0*u.jpg", digits, frame + 1);
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + FormatTimePattern(frameTime, "%Y%m%d_%H%M%S") + number;
}

std::string CheckStillStart(const std::string& folder, const std::string& secondsText, uint32_t& seconds) {
    if (std::string problem = ExportFolderProblem(folder); !problem.empty()) return problem;
    if (ExportPathTooLong(folder.size() + 33)) return kExportNameTooLong;
    if (std::string problem = ExportFolderCharsProblem(folder); !problem.empty()) return problem;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(secondsText.c_str(), &end, 10);
    // Rejects empty text, a leading minus (which strtoull would negate and accept), trailing
    // characters, overflow, zero, and anything above the limit.
    if (secondsText.empty() || secondsText[0] == '-' || !end || *end != 0 || errno == ERANGE || value == 0 ||
        value > 0x7FFFFFFEull)
        return kExportBadNumber;
    seconds = uint32_t(value);
    return "";
}

} // namespace corvid
