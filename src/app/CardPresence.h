// Whether the open card is still there: a card image file still exists, a block
// device is still present, a mount point still leads to its disk.
#pragma once

#include <string>

#include "platform/CardSourceResolver.h"

namespace corvid {

bool CardStillPresent(const std::string& path, const CardSourceResolver& resolver = {});

} // namespace corvid
