// The text forms of a recording's samples: CSV rows and a GPX 1.1 track.
#pragma once

#include <string>

#include "playback/RecordingSamples.h"

namespace corvid::cli {

// "2024-05-01T10:00:00+09:00": local time with its UTC offset; "" for the null time.
std::string IsoLocalTime(TimeValue t);
// "2024-05-01T01:00:00Z"; "" for the null time.
std::string IsoUtcTime(TimeValue t);
// Thousandths of G as G with three decimals: -5 → "-0.005", 1234 → "1.234".
std::string GText(int thousandths);

// The header row and one row per frame (frame numbers from zero).
std::string SamplesCsv(const CRecordingSamples& samples);
// A GPX 1.1 document with one track point per frame that has a fix; `name` names the track.
std::string SamplesGpx(const CRecordingSamples& samples, const std::string& name);

} // namespace corvid::cli
