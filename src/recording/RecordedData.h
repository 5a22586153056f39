// Whether a card still holds live recordings, and the newest pass numbers that
// deleting the recorded data writes into the marks.
#pragma once

#include <cstdint>

#include "card/CardDevice.h"
#include "record/UnitArray.h"
#include "recording/CardHeader.h"
#include "recording/KVRecList.h"

namespace corvid {

// True when an area's first sector still holds a live record (card sources only:
// a backup source answers false).
bool HasRecordedData(CCardDevice& device, const CCardHeader& header, bool isCard = true);

struct PassNumbers {
    uint32_t continuous = 0;
    uint32_t event = 0;
    uint32_t history = 0;
};

// The pass number of the end record of the newest entry's last segment (0 for an
// empty list) for the continuous and event lists; the history value is the pass
// number of the newest history entry's last log record (0 when none), given by
// the caller.
PassNumbers NewestPassNumbers(const CUnitArray<CKVRecList>& continuous, const CUnitArray<CKVRecList>& event,
                              uint32_t newestHistoryPass);

} // namespace corvid
