// The header checksum covers both header copies and every parameter record of
// both copies. Each copy stores twice the single-copy sum, so a card whose two
// copies agree verifies.
#pragma once

#include <cstdint>
#include <span>

#include "recording/CardHeader.h"
#include "recording/RecordParams.h"

namespace corvid {

// Sum of the current field bytes of the parameter records, modulo 65536.
uint16_t ParamsFieldSum(std::span<const CRecordParams> params);

// checksum := 2 * (paramSum + the header's current field sum) mod 65536.
void StoreChecksum(CCardHeader& header, uint16_t paramSum);

// The load check: the sums computed while loading both copies and all their
// parameter records add up (mod 65536) to copy 1's stored checksum.
bool ChecksumMatches(const CCardHeader& copy1, const CCardHeader& copy2,
                     std::span<const CRecordParams> params1,
                     std::span<const CRecordParams> params2);

} // namespace corvid
