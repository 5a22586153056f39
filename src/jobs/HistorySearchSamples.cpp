/*
 * Copies the stream's rows into parallel arrays, one entry per row, so index i of every array, and
 * any hit frame number, refers to the same row.
 */
#include "jobs/HistorySearchSamples.h"

#include "recording/HistoryStream.h"

namespace corvid {

HistorySampleArrays SamplesOfHistory(const CHistoryStream& stream)
{
    HistorySampleArrays a;
    const auto& rows = stream.Rows();
    a.x.reserve(rows.size());
    a.y.reserve(rows.size());
    a.z.reserve(rows.size());
    a.speed.reserve(rows.size());
    a.times.reserve(rows.size());
    for (const HistoryFrameRow& r : rows) {
        a.x.push_back(r.accX);
        a.y.push_back(r.accY);
        a.z.push_back(r.accZ);
        a.speed.push_back(r.speed);
        a.times.push_back(r.time);
    }
    return a;
}

} // namespace corvid
