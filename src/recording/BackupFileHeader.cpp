/*
 * Checks the stored marker byte by byte against kBackupMarker, and maps the header's key index to
 * its scramble-table byte.
 */
#include "recording/BackupFileHeader.h"

#include <algorithm>

#include "card/ScrambleTable.h"

namespace corvid {

bool CBackupFileHeader::IsValid() const {
    const auto bytes = marker.Bytes();
    return bytes.size() == kBackupMarker.size() &&
           std::equal(bytes.begin(), bytes.end(), kBackupMarker.begin(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

uint8_t CBackupFileHeader::KeyByte() const { return kScrambleTable[keyIndex.Get()]; }

} // namespace corvid
