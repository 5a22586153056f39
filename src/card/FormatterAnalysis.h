// What a format reads of the card before it rewrites the header: the pass numbers
// of the live records at the three area starts, found with the header at the
// recorder's standard position. The new deletion marks are set from them.
#pragma once

#include <cstdint>

#include "card/CardDevice.h"
#include "recording/RecordedData.h"

namespace corvid {

// 0 done (passes of areas without a live record at their start are 0; a card
// without a valid partition table or header gives all 0).
uint8_t AnalyseAreaStarts(CCardDevice& device, PassNumbers& passes);

} // namespace corvid
