/*
 * Supplies the movie dialog's frame-rate choices and the frame step between output pictures. It
 * also locates a time section's frames in a recording. FindMovieSection sees frame times only
 * through the timeOf callback and reports progress through the optional progress callback. It
 * narrows the range by bisection and then finishes with linear scans from both sides.
 */
#include "jobs/MovieRates.h"

namespace corvid {

// The unit follows t: 60 gives per-minute labels, 3600 per-hour labels, and any other value
// per-second labels. A choice appears only if r reaches its value, highest first. For example, r =
// 12 with t = 1 gives 10, 5 and 1, and r = 0 gives none.
std::vector<RateChoice> FrameRateChoices(uint8_t r, uint16_t t) {
    std::vector<RateChoice> out;
    auto add = [&](bool ok, const char* label, uint16_t v) {
        if (ok) out.push_back({label, v});
    };
    if (t == 60) {
        add(r >= 2, "2コマ/分", 2);
        add(r >= 1, "1コマ/分", 1);
    } else if (t == 3600) {
        add(r >= 12, "12コマ/時", 12);
        add(r >= 6, "6コマ/時", 6);
    } else {
        add(r >= 30, "30コマ/秒", 30);
        add(r >= 15, "15コマ/秒", 15);
        add(r >= 10, "10コマ/秒", 10);
        add(r >= 5, "5コマ/秒", 5);
        add(r >= 1, "1コマ/秒", 1);
    }
    return out;
}

uint32_t FrameStep(uint8_t framesPerSecond, uint16_t rateValue) {
    // For example, fps 30 at rate 10 gives step 3, while fps 10 at rate 30 divides to 0 and
    // becomes 1.
    if (rateValue == 0) return 1;
    const uint32_t step = framesPerSecond / rateValue;
    return step ? step : 1;
}

uint8_t FindMovieSection(uint32_t n, TimeValue start, TimeValue end, bool wholeRecording, uint8_t fps,
                         const FrameTimeFn& timeOf, const SectionProgressFn& progress, MovieSection& out) {
    // The result defaults to the whole recording [0, n). An empty recording returns 1 with an
    // empty section.
    out.startFrame = 0;
    out.endFrame = n;
    if (n == 0) return 1;
    uint8_t status = 0;
    if (start < end) {
        TimeValue first = 0, last = 0, t = 0;
        status |= timeOf(0, first);
        if (status >= 2) return status;
        status |= timeOf(n - 1, last);
        if (status >= 2) return status;
        uint32_t lo = 0, hi = n - 1;
        if (last != end) {
            // The loop halves [lo, hi] toward the end time while 513 or more frames remain. It is
            // skipped when the last frame already has the end time. The midpoint is computed in 64
            // bits and rounds up.
            while (hi - lo >= 513) {
                const uint32_t m = uint32_t((uint64_t(lo) + hi + 1) / 2);
                status |= timeOf(m, t);
                if (status >= 2) return status;
                if (t < end) lo = m; else hi = m;
            }
        }
        uint32_t lo2 = 0, hi2 = hi;
        // A second bisection finds the start, searching within [0, hi].
        if (first != start) {
            while (hi2 - lo2 >= 513) {
                const uint32_t m = uint32_t((uint64_t(lo2) + hi2 + 1) / 2);
                status |= timeOf(m, t);
                if (status >= 2) return status;
                if (t <= start) lo2 = m; else hi2 = m;
            }
        }
        // Upward scan for the first frame not before start.
        const uint64_t share = 2500000ull / n; // hundred-thousandths per frame
        uint64_t acc = 0;
        for (uint32_t f = lo2; f <= hi; ++f) {
            status |= timeOf(f, t);
            if (status >= 2) return status;
            // A time of 0 marks a frame without time, which is skipped.
            if (t != 0 && t >= start) {
                out.startFrame = f;
                break;
            }
            acc += share;
            if (progress) progress(int(acc / 100000));
        }
        if (progress) progress(25);
        // Downward scan for the last frame not after end.
        acc = 0;
        // The loop runs from hi down to lo2 inclusive. Testing f-- > lo2 stops without unsigned
        // wraparound when lo2 is 0.
        for (uint32_t f = hi + 1; f-- > lo2;) {
            status |= timeOf(f, t);
            if (status >= 2) return status;
            if (t != 0 && t <= end) {
                // The section ends after its last frame.
                out.endFrame = f + 1;
                break;
            }
            acc += share;
            if (progress) progress(25 + int(acc / 100000));
        }
        if (progress) progress(50);
    } else if (wholeRecording) {
        out.startFrame = 0;
        out.endFrame = n;
    }
    // If end frame 100 and back = 60, the start becomes 40. A back larger than the end frame
    // clamps the start to 0.
    if (out.endFrame <= out.startFrame) {
        // No frame lies inside the section: go back from its end by its length.
        const int64_t back = int64_t(end - start) * fps;
        const int64_t s = int64_t(out.endFrame) - (back > 0 ? back : 0);
        out.startFrame = uint32_t(s > 0 ? s : 0);
    }
    return status;
}

} // namespace corvid
