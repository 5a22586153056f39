// Layout of the three recording areas inside the recorder's partition.
#pragma once

#include <cstdint>

#include "recording/CardHeader.h"

namespace corvid {

// Header sector and first data sector of a card prepared by the recorder; the
// area computation measures its split from the first data sector.
inline constexpr uint32_t kStandardHeaderSector = 931770;
inline constexpr uint32_t kStandardFirstDataSector = 931771;

// History capacity class 0-6 from the history area's size and interval:
// 0 = 24 h, 1 = 168 h, 2 = 480 h, 3 = no history, 4 = 48 h, 5 = 336 h, 6 = 960 h.
uint8_t HistoryClass(const CCardHeader& header);

// Lays out the history area at the end (histEnd := last, size from historyClass,
// historyInterval and historyIntervalUnit) and the continuous and event areas by
// recordMode between first and the history area. Returns false and changes nothing
// when the areas cannot be laid out: first is 0 (the partition table's sector),
// first > last, or the history area would start below first.
bool ComputeAreas(CCardHeader& header, uint32_t first, uint32_t last);

} // namespace corvid
