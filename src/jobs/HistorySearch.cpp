/*
 * Finds the frames where speed or acceleration samples cross thresholds, comparing each sample
 * with the one before. SearchHistory works over plain arrays with optional polling and progress.
 * CHistorySearchJob runs it under a JobContext and leaves the hits and the code in its public
 * members.
 */
#include "jobs/HistorySearch.h"

#include "jobs/JobContext.h"

#include <algorithm>

namespace corvid {

bool AxisCrosses(int previous, int current, int a)
{
    // e.g. a = 500: 480 → 520 crosses, 520 → 600 does not (already beyond), -400 → -510 crosses.
    return (current >= a && previous < a) || (current <= -a && previous > -a);
}

bool SpeedReaches(unsigned previous, unsigned current, unsigned s)
{
    if (previous < s && current >= s)
        return true;
    // previous < 0 cannot hold for unsigned, so s = 0 is handled here as a move to standstill.
    return s == 0 && previous != 0 && current == 0;
}

uint8_t SearchHistory(const HistorySamples& samples, const HistorySearchCriteria& c, std::vector<uint32_t>& hits,
                      const CheckpointPoll& poll, const std::function<void(int)>& progress)
{
    hits.clear();
    const bool anyAxis = c.axisX || c.axisY || c.axisZ;
    const bool useAxes = c.byAcceleration && anyAxis;
    // Without speed and without a ticked axis nothing can be a hit.
    if (!c.bySpeed && !useAxes)
        return kSearchDone;
    // The shortest consulted array bounds the search; past the early return at least one array is
    // consulted, so SIZE_MAX never remains.
    size_t count = SIZE_MAX;
    if (c.bySpeed)
        count = std::min(count, samples.speed.size());
    if (useAxes && c.axisX)
        count = std::min(count, samples.x.size());
    if (useAxes && c.axisY)
        count = std::min(count, samples.y.size());
    if (useAxes && c.axisZ)
        count = std::min(count, samples.z.size());
    int reported = -1;
    for (size_t i = 1; i < count; ++i) {
        if (poll) {
            const uint8_t stop = poll();
            // Other poll codes are ignored and the search goes on.
            if (stop == kCancelled || stop == kCardRemoved) {
                hits.clear();
                return stop;
            }
        }
        if (progress) {
            // Computed in uint64_t so i × 100 cannot overflow. For example, count 400 gives a new
            // position every 4 samples, and 100 is never reached inside the loop.
            const int position = int(uint64_t(i) * 100 / count);
            if (position != reported)
                progress(reported = position);
        }
        // Every chosen criterion must hold at the same sample.
        if (c.bySpeed && !SpeedReaches(samples.speed[i - 1], samples.speed[i], c.speed))
            continue;
        if (useAxes) {
            if (c.axisX && !AxisCrosses(samples.x[i - 1], samples.x[i], c.accelX))
                continue;
            if (c.axisY && !AxisCrosses(samples.y[i - 1], samples.y[i], c.accelY))
                continue;
            if (c.axisZ && !AxisCrosses(samples.z[i - 1], samples.z[i], c.accelZ))
                continue;
        }
        hits.push_back(uint32_t(i));
        // Unlike on cancel, the hits found so far are kept.
        if (hits.size() >= kHistorySearchCap)
            return kSearchCapped;
    }
    return kSearchDone;
}

uint8_t CHistorySearchJob::Run(JobContext& context)
{
    result = SearchHistory(
        samples_, criteria_, hits, [&context] { return context.CheckCancel(); },
        [&context](int position) { context.Progress(position); });
    return result;
}

} // namespace corvid
