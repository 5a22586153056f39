// The history search: the moments of a history recording when the speed reaches a
// threshold or the acceleration crosses thresholds on chosen axes. It runs over plain
// per-frame arrays (X, Y, Z in thousandths of G, speed in km/h), the same arrays the
// sensor graph draws, and as job kind 13 under the progress window.
#pragma once

#include "jobs/Job.h"
#include "platform/Outcome.h"

#include <cstdint>
#include <span>
#include <vector>

namespace corvid {

// At most this many hits are kept; reaching it ends the search with result 1.
inline constexpr size_t kHistorySearchCap = 1000;
inline constexpr const char* kHistorySearchCaption = "履歴検索";
inline constexpr const char* kHistorySearchCapText =
    "検索件数が1000件を超えました。\n1000件までの検索結果を表示します。";

struct HistorySearchCriteria {
    bool bySpeed = false;
    bool byAcceleration = false;
    bool axisX = false, axisY = false, axisZ = false;
    uint16_t speed = 0;                    // km/h
    uint16_t accelX = 0, accelY = 0, accelZ = 0; // thousandths of G
};

// The samples searched, one per frame. Arrays a search does not consult may be empty;
// the search covers the frames that every consulted array has.
struct HistorySamples {
    std::span<const int16_t> x, y, z;
    std::span<const uint16_t> speed;
};

// Result of a search.
inline constexpr uint8_t kSearchDone = 0;
inline constexpr uint8_t kSearchCapped = 1; // kHistorySearchCap hits found; the rest not searched

// Searches sample 1 to the last, each against the one before it, and appends the
// hits' frame numbers to `hits` (cleared first). `poll` is asked before every sample:
// kCancelled or kCardRemoved clears the hits and ends with that code. `progress`
// receives positions 0..100 as the search goes.
uint8_t SearchHistory(const HistorySamples& samples, const HistorySearchCriteria& criteria,
                      std::vector<uint32_t>& hits, const CheckpointPoll& poll = {},
                      const std::function<void(int)>& progress = {});

// Whether an axis with threshold `a` crosses from `previous` to `current`: up to a or
// beyond from below, or down to -a or beyond from above.
bool AxisCrosses(int previous, int current, int a);
// Whether the speed reaches threshold `s` (or, for 0, comes to a stop).
bool SpeedReaches(unsigned previous, unsigned current, unsigned s);

// Job kind 13 over samples that stay alive (and unchanged) for the run.
class CHistorySearchJob : public IJob {
public:
    CHistorySearchJob(HistorySamples samples, HistorySearchCriteria criteria)
        : samples_(samples), criteria_(criteria) {}
    uint8_t Run(JobContext& context) override;

    // After the run: the hits and the run's code (0, 1, 2 or 4).
    std::vector<uint32_t> hits;
    uint8_t result = kSearchDone;

private:
    HistorySamples samples_;
    HistorySearchCriteria criteria_;
};

} // namespace corvid
