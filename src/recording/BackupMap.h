// Reading a backup file's header and range map back, with every stretch checked
// against the file: a map that overlaps itself, points into the header or past the
// file's end, or a file shorter than its header says, is refused as a whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "card/BackupSetReader.h"
#include "card/BlockDevice.h"
#include "recording/BackupFileHeader.h"
#include "recording/BackupRange.h"

namespace corvid {

enum class BackupMapStatus : uint8_t {
    Ok = 0,
    NotBackup = 1,  // too short for the header, or no marker
    BadMap = 2,     // the map does not fit the file or contradicts itself
    ReadFailed = 3, // the medium refused a read
};

struct BackupFileMap {
    CBackupFileHeader header;
    std::vector<CBackupRange> ranges;  // n entries, in file order
    uint64_t fileSize = 0;             // size of the file the map was read from

    uint8_t KeyIndex() const { return header.keyIndex.Get(); }
    uint8_t KeyByte() const { return header.KeyByte(); }
    uint32_t RangeCount() const { return static_cast<uint32_t>(ranges.size()); }
    // File position just after the map: where the copy of card sector 0 lies.
    uint64_t MapEnd() const { return kBackupHeaderSize + kBackupRangeSize * uint64_t{RangeCount()}; }
    uint64_t MbrPosition() const { return MapEnd(); }
    // Header copy 1 (its parameter records follow it) and header copy 2 (its
    // parameter records precede it). The map has at least three ranges.
    const CBackupRange& HeaderCopy1() const { return ranges.at(1); }
    const CBackupRange& HeaderCopy2() const { return ranges.back(); }
    // Files of the set: the last range's file index + 1.
    uint32_t FileCount() const { return ranges.empty() ? 0 : ranges.back().FileIndex() + 1u; }
    // The first range (in map order) holding card byte position pos, or -1.
    int64_t FindRange(uint64_t cardPosition) const;
};

// Parses the plain header from the file's first bytes as stored. False when the
// bytes are fewer than 48 or the marker is missing.
bool ParseBackupFileHeader(std::span<const uint8_t> fileStart, CBackupFileHeader& out);

// Parses and checks the map. mapBytes are the unscrambled bytes from file position
// 48 on (at least 32·n of them); fileSize is the size of the file. Checks: at least
// three ranges; map and the sector-0 copy inside the file; the header's file length
// within the file; every range whole sectors with end = start + length - 1; the
// ranges of this file (index 0) after the map, within the file length, and no two
// ranges of one file sharing a byte.
BackupMapStatus ParseBackupMap(const CBackupFileHeader& header, std::span<const uint8_t> mapBytes,
                               uint64_t fileSize, BackupFileMap& out);

// Reads and checks the header and map of one backup file.
BackupMapStatus ReadBackupMap(BlockDevice& file, BackupFileMap& out);

// Whether every range stored in file fileIndex of the set lies inside a file of
// fileSize bytes, after its 48-byte header (index 0 is checked by ParseBackupMap).
bool CheckBackupRanges(const BackupFileMap& map, uint8_t fileIndex, uint64_t fileSize);

// Reads `out.size()` bytes of range i from offset bytes into it, unscrambled, from
// the file that holds the range. False when the read leaves the range or fails.
bool ReadBackupRange(BlockDevice& file, const BackupFileMap& map, uint32_t i, uint64_t offset,
                     std::span<uint8_t> out);
// Reads card sector `sector` from this file through the map (the first range that
// holds it). False when no range of file index 0 holds it or the read fails.
bool ReadBackupSector(BlockDevice& file, const BackupFileMap& map, uint64_t sector,
                      std::span<uint8_t> out);

// Appends the map's ranges to a set reader: entry = [card start, card end + 1),
// displacement, file index + firstFile (the place of this set's file 0 in the
// reader's file list), scrambled with this file's key. False on a drive reader or
// when a file index passes 255.
bool AddToSetReader(CBackupSetReader& reader, const BackupFileMap& map, uint8_t firstFile);

} // namespace corvid
