// One history recording in the history list: its first and last log records
// and the values the finishing step fills in.
#pragma once

#include <cstdint>
#include <string>

#include "record/TimeValue.h"
#include "recording/LogRecord.h"

namespace corvid {

class CKVLogList {
public:
    CLogRecord first;            // oldest log record of the recording that is still alive
    CLogRecord last;             // newest log record
    TimeValue startTime = kNullTime;
    int64_t period = 0;          // seconds
    uint16_t picturesPerSecond = 1;
    std::string deviceIdText;    // UTF-8, from the first log record
    std::string cardIdText;      // UTF-8
    uint8_t isCard = 1;          // the source's card flag
    uint8_t keyIndex = 0;        // scramble-key index of a backup source

    // Log records from first to last.
    uint32_t RecordCount() const {
        return last.recordSequence.Get() - first.recordSequence.Get() + 1;
    }
};

} // namespace corvid
