// Zeroing a run of card sectors. On a card image file the run becomes a hole of the
// sparse file (it reads back as zeros and takes no space); everywhere else zeros are
// written.
#pragma once

#include <cstdint>

#include "card/CardDevice.h"

namespace corvid {

// Zeroes count sectors from first. False when any part of the run was not zeroed.
bool ZeroSectors(CCardDevice& device, uint64_t first, uint64_t count);

} // namespace corvid
