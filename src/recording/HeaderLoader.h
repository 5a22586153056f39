// Loading and checking the card header: partition table, both header copies,
// the parameter records of both copies and the checksum over all of them.
#pragma once

#include <cstdint>
#include <memory>

#include "card/CardDevice.h"
#include "card/ConfigFiles.h"
#include "recording/CardHeaderState.h"

namespace corvid {

struct HeaderLoadOptions {
    // Apply the CARPULSETYPE override after a successful load (cards only).
    bool carPulseOverride = true;
    // The card's config files for the override; when unset, the device's own
    // (its mounted file system, else its FAT partition read from the medium).
    std::shared_ptr<const IConfigFiles> configFiles;
};

// Reads and verifies a card: the partition table must be valid with at least two
// partitions, each partition must start with a boot sector, the recorder's
// partition (the second) holds copy 1 at its first sector S and copy 2 at its
// last sector L, with paramCount (0 or 1) parameter records after S and before L,
// and the checksum over everything must match. Result 0 loaded, 1 not a recorder
// card or damaged; state.loadError tells why.
uint8_t LoadHeader(CCardDevice& device, CardHeaderState& state, const HeaderLoadOptions& options = {});

// The variant used before a format that keeps the settings: the partition table
// need only be valid; copy 1 is read at the recorder's standard sector 931770 and
// L := histEnd + N + 1 (eventEnd when histEnd is 0, contEnd when both are 0).
uint8_t LoadHeaderFixed(CCardDevice& device, CardHeaderState& state);

// Whether the header now on the card still carries these values (always true for
// a backup source). Reads sector S again.
bool IsSameCardState(CCardDevice& device, const CardHeaderState& state, uint8_t generation,
                     uint32_t contMark, uint32_t eventMark, uint32_t histMark);

} // namespace corvid
