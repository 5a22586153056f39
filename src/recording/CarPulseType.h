// The vehicle speed-pulse type can be overridden by a text file on the card's
// file-system partition, "config/carpulsetype.ini", when the header says 1.
// The card is never written; only the in-memory copies change.
#pragma once

#include "card/ConfigFiles.h"
#include "recording/CardHeaderState.h"

namespace corvid {

// When copy 1's carPulseType is 1 and "config/carpulsetype.ini" can be read from
// files: every line that starts with "CARPULSETYPE" and has an "=" sets
// carPulseType of both copies to the low 8 bits of the decimal digits after the
// first "=" (0 when none; the last such line wins); then both copies' checksums
// are stored again with copy 1's parameter sum. Returns true when the file was read.
bool ApplyCarPulseTypeOverride(CardHeaderState& state, const IConfigFiles* files);

} // namespace corvid
