// The arrays the history search runs over, taken from an open history stream (the
// same X, Y, Z and speed columns the sensor graph is fed with), with the frame times
// that the result list shows.
#pragma once

#include "jobs/HistorySearch.h"
#include "record/TimeValue.h"

#include <vector>

namespace corvid {

class CHistoryStream;

struct HistorySampleArrays {
    std::vector<int16_t> x, y, z;
    std::vector<uint16_t> speed;
    std::vector<TimeValue> times;

    HistorySamples View() const { return {x, y, z, speed}; }
};

HistorySampleArrays SamplesOfHistory(const CHistoryStream& stream);

} // namespace corvid
