/*
 * Packs the file index into the top byte of location, above the 56-bit file position; any higher
 * bits of the position are dropped.
 */
#include "recording/BackupRange.h"

namespace corvid {

void CBackupRange::Set(uint64_t start, uint64_t end, uint64_t filePosition, uint8_t fileIndex,
                       uint64_t bytes) {
    cardStart.Set(start);
    cardEnd.Set(end);
    location.Set((filePosition & kBackupFilePositionMask) | (uint64_t{fileIndex} << 56));
    length.Set(bytes);
}

} // namespace corvid
