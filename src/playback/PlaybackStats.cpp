/*
 * Turns a playback run's statistics into one JSON object: A/V offsets become the median and 95th
 * percentile of their absolute values, paint times their mean and worst, and counters are written
 * as integers. WritePlaybackStats truncates the file and writes that object followed by a newline.
 */
#include "playback/PlaybackStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace corvid {

namespace {

std::vector<double> SortedAbs(std::vector<double> values)
{
    for (double& v : values)
        v = std::fabs(v);
    std::sort(values.begin(), values.end());
    return values;
}

std::string Number(double value)
{
    char text[64];
    // A NaN or infinite value prints as 0.000, so the JSON never holds a non-number.
    std::snprintf(text, sizeof text, "%.3f", std::isfinite(value) ? value : 0.0);
    return text;
}

} // namespace

double MedianAbs(std::vector<double> values)
{
    values = SortedAbs(std::move(values));
    if (values.empty())
        return 0;
    const size_t n = values.size();
    // An even count averages the two middle values: {1, 3, 4, 8} gives (3 + 4) / 2 = 3.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile95Abs(std::vector<double> values)
{
    values = SortedAbs(std::move(values));
    if (values.empty())
        return 0;
    // Nearest rank: the smallest value with at least 95 % of the values at or below it.
    const size_t rank = size_t(std::ceil(0.95 * double(values.size())));
    // With 10 values the rank is ceil(9.5) = 10, the largest; with one value it is 1, and the
    // clamp keeps the index in range.
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string PlaybackStatsJson(const PlaybackStats& s)
{
    double paintSum = 0, paintWorst = 0;
    for (double ms : s.paintMs) {
        paintSum += ms;
        paintWorst = std::max(paintWorst, ms);
    }
    const double paintMean = s.paintMs.empty() ? 0 : paintSum / double(s.paintMs.size());
    return "{\"seconds\": " + Number(s.seconds) + ", \"framesShown\": " + std::to_string(s.framesShown) +
           ", \"picturesDecoded\": " + std::to_string(s.picturesDecoded) + ", \"ticks\": " + std::to_string(s.ticks) +
           ", \"ticksLost\": " + std::to_string(s.ticksLost) + ", \"avOffsetMedianMs\": " +
           Number(MedianAbs(s.avOffsetsMs)) + ", \"avOffsetP95Ms\": " + Number(Percentile95Abs(s.avOffsetsMs)) +
           ", \"paintMeanMs\": " + Number(paintMean) + ", \"paintWorstMs\": " + Number(paintWorst) + "}";
}

bool WritePlaybackStats(const std::string& path, const PlaybackStats& stats)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << PlaybackStatsJson(stats) << "\n";
    out.close();
    // The stream's state after close turns both a failed open and a failed write into false.
    return bool(out);
}

} // namespace corvid
