// One continuous or event recording in a list: its segments oldest first and
// the values the finishing step fills in.
#pragma once

#include <cstdint>
#include <string>

#include "record/TimeValue.h"
#include "record/UnitArray.h"
#include "recording/KVAreaDat.h"

namespace corvid {

class CKVRecList {
public:
    TimeValue startTime = kNullTime;
    TimeValue endTime = kNullTime;
    int64_t period = 0;          // seconds
    std::string triggerText;     // UTF-8; event recordings
    uint16_t intervalValue = 0;  // frames per interval unit
    uint8_t intervalUnit = 0;    // 1 per second, 2 per minute, 3 per hour
    uint8_t eventMask = 0;
    uint16_t triggerBits = 0;
    uint32_t totalFrames = 0;
    CUnitArray<CKVAreaDat> segments;   // oldest first
    CKVAreaDat work;
    std::string sourcePath;
    uint8_t isCard = 1;
    uint8_t scrambleIndex = 0;
};

} // namespace corvid
