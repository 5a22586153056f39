// The scan of the continuous and event rings into lists of recordings.
#pragma once

#include <cstdint>

#include "card/CardDevice.h"
#include "record/UnitArray.h"
#include "recording/CardHeader.h"
#include "recording/KVRecList.h"
#include "recording/ScanReader.h"

namespace corvid {

// Appends the recordings of the continuous area (areaKind 1) or the event area
// (areaKind 2) to list, oldest first. 0 done (possibly with no recordings),
// 1 damaged area, 2 cancelled, 4 card removed. Entries still need finishing
// (FinishContinuousEntry / FinishEventEntry).
uint8_t ScanArea(CCardDevice& device, const CCardHeader& header, uint8_t areaKind,
                 CUnitArray<CKVRecList>& list, const ScanControl& control = {});

// As above with an existing reader (its sector count keeps running).
uint8_t ScanArea(ScanReader& io, const RingArea& area, CUnitArray<CKVRecList>& list);

} // namespace corvid
