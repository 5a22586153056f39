/*
 * Reads a backup file's plain header and scrambled range map from a block device, unscrambles the
 * map with the header's key byte, and validates every range before returning a BackupFileMap.
 * Later reads go through that map. ReadBackupRange keeps a read inside one range and unscrambles
 * it. ReadBackupSector finds the first range holding a card sector and accepts it only if file 0
 * stores it. AddToSetReader copies the ranges into a set reader with their file indices shifted.
 */
#include "recording/BackupMap.h"

#include <algorithm>
#include <limits>

#include "card/CardDevice.h"
#include "card/ScrambleTable.h"

namespace corvid {

namespace {

// A range's own fields agree: whole sectors, end = start + length - 1, no overflow.
bool RangeIsWhole(const CBackupRange& r) {
    // Example: start 1024 with length 512 requires a stored end of 1535.
    const uint64_t start = r.CardStart(), len = r.Length();
    if (len == 0 || len % kSectorSize != 0 || start % kSectorSize != 0) return false;
    // Guards start + len - 1 against wrapping before it is compared with the stored end.
    if (start > std::numeric_limits<uint64_t>::max() - (len - 1)) return false;
    if (r.CardEnd() != start + len - 1) return false;
    // The file stretch must not wrap either.
    return r.FilePosition() <= kBackupFilePositionMask - len;
}

// Ranges of one file, all between first and limit, share no byte.
bool RangesFit(const std::vector<CBackupRange>& ranges, uint8_t fileIndex, uint64_t first,
               uint64_t limit) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const CBackupRange& r : ranges) {
        if (r.FileIndex() != fileIndex) continue;
        const uint64_t pos = r.FilePosition(), len = r.Length();
        // pos > limit is tested first so that limit - pos cannot underflow.
        if (pos < first || pos > limit || limit - pos < len) return false;
        spans.emplace_back(pos, len);
    }
    // After sorting by position, only neighbours need comparing: [100, +50) and [140, +20) overlap
    // because 150 > 140.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].first + spans[i - 1].second > spans[i].first) return false;
    return true;
}

} // namespace

int64_t BackupFileMap::FindRange(uint64_t cardPosition) const {
    // Linear scan in map order; the first hit wins when ranges overlap on the card.
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].Holds(cardPosition)) return static_cast<int64_t>(i);
    return -1;
}

bool ParseBackupFileHeader(std::span<const uint8_t> fileStart, CBackupFileHeader& out) {
    return out.Parse(fileStart, 0);
}

BackupMapStatus ParseBackupMap(const CBackupFileHeader& header, std::span<const uint8_t> mapBytes,
                               uint64_t fileSize, BackupFileMap& out) {
    // Resets out first, so a failed parse leaves no ranges from an earlier call.
    out = BackupFileMap();
    out.header = header;
    out.fileSize = fileSize;
    if (!header.IsValid()) return BackupMapStatus::NotBackup;
    const uint64_t n = header.RangeCount();
    // The minimum is sector 0, header copy 1 and header copy 2. The fit test that follows uses
    // division so that 32·n cannot overflow.
    if (n < 3) return BackupMapStatus::BadMap;
    // The map and the copy of sector 0 behind it must lie inside the file.
    if (fileSize < kBackupHeaderSize + kSectorSize ||
        (fileSize - kBackupHeaderSize - kSectorSize) / kBackupRangeSize < n)
        return BackupMapStatus::BadMap;
    const uint64_t mapEnd = kBackupHeaderSize + kBackupRangeSize * n;
    const uint64_t declared = header.fileLength.Get();
    // Example: 3 ranges give mapEnd 48 + 96 = 144, so the declared length must be at least 656 and
    // at most the file size.
    if (declared > fileSize || declared < mapEnd + kSectorSize) return BackupMapStatus::BadMap;
    if (mapBytes.size() / kBackupRangeSize < n) return BackupMapStatus::BadMap;

    out.ranges.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < out.ranges.size(); ++i) {
        // One bad entry discards the whole map.
        if (!out.ranges[i].Parse(mapBytes, i * kBackupRangeSize) || !RangeIsWhole(out.ranges[i])) {
            out.ranges.clear();
            return BackupMapStatus::BadMap;
        }
    }
    // Only ranges stored in this file (index 0) are checked here; the other files' ranges need
    // those files' sizes, which CheckBackupRanges takes.
    if (!RangesFit(out.ranges, 0, mapEnd, declared)) {
        out.ranges.clear();
        return BackupMapStatus::BadMap;
    }
    return BackupMapStatus::Ok;
}

BackupMapStatus ReadBackupMap(BlockDevice& file, BackupFileMap& out) {
    out = BackupFileMap();
    const uint64_t size = file.SizeBytes();
    out.fileSize = size;
    if (size < kBackupHeaderSize) return BackupMapStatus::NotBackup;
    uint8_t head[kBackupHeaderSize];
    if (file.ReadAt(0, head) != IoStatus::Ok) return BackupMapStatus::ReadFailed;
    CBackupFileHeader header;
    // From here on out.header is filled on every failure, so callers can see what was read.
    if (!ParseBackupFileHeader(head, header)) {
        out.header = header;
        return BackupMapStatus::NotBackup;
    }
    const uint64_t n = header.RangeCount();
    // Refuse before allocating: the map must fit the file.
    if (n < 3 || size < kBackupHeaderSize + kSectorSize ||
        (size - kBackupHeaderSize - kSectorSize) / kBackupRangeSize < n) {
        out.header = header;
        return BackupMapStatus::BadMap;
    }
    std::vector<uint8_t> map(static_cast<size_t>(kBackupRangeSize * n));
    if (file.ReadAt(kBackupHeaderSize, map) != IoStatus::Ok) {
        out.header = header;
        return BackupMapStatus::ReadFailed;
    }
    // The map is stored scrambled, and ParseBackupMap expects plain bytes.
    ScrambleBytes(map, header.KeyByte());
    return ParseBackupMap(header, map, size, out);
}

bool CheckBackupRanges(const BackupFileMap& map, uint8_t fileIndex, uint64_t fileSize) {
    if (fileIndex == 0) {
        // Ranges in file 0 must end within both the real size and the declared length.
        const uint64_t limit = std::min(fileSize, map.header.fileLength.Get());
        return RangesFit(map.ranges, 0, map.MapEnd(), limit);
    }
    return RangesFit(map.ranges, fileIndex, kBackupHeaderSize, fileSize);
}

bool ReadBackupRange(BlockDevice& file, const BackupFileMap& map, uint32_t i, uint64_t offset,
                     std::span<uint8_t> out) {
    if (i >= map.ranges.size()) return false;
    const CBackupRange& r = map.ranges[i];
    // Written as a subtraction so that offset + size cannot overflow; an offset equal to the
    // length passes only for an empty read.
    if (offset > r.Length() || r.Length() - offset < out.size()) return false;
    if (file.ReadAt(r.FilePosition() + offset, out) != IoStatus::Ok) return false;
    ScrambleBytes(out, map.KeyByte());
    return true;
}

bool ReadBackupSector(BlockDevice& file, const BackupFileMap& map, uint64_t sector,
                      std::span<uint8_t> out) {
    // Refuses sectors whose byte position would overflow 64 bits.
    if (out.size() < kSectorSize || sector > std::numeric_limits<uint64_t>::max() / kSectorSize)
        return false;
    const uint64_t pos = sector * kSectorSize;
    const int64_t i = map.FindRange(pos);
    // Only ranges stored in this file (index 0) can be read from it.
    if (i < 0 || map.ranges[static_cast<size_t>(i)].FileIndex() != 0) return false;
    const CBackupRange& r = map.ranges[static_cast<size_t>(i)];
    return ReadBackupRange(file, map, static_cast<uint32_t>(i), pos - r.CardStart(),
                           out.first(kSectorSize));
}

bool AddToSetReader(CBackupSetReader& reader, const BackupFileMap& map, uint8_t firstFile) {
    for (const CBackupRange& r : map.ranges)
        if (unsigned{firstFile} + r.FileIndex() > 255) return false;
    uint32_t first = 0;
    if (!reader.AppendMap(map.RangeCount(), map.KeyIndex(), first)) return false;
    for (uint32_t i = 0; i < map.RangeCount(); ++i) {
        const CBackupRange& r = map.ranges[i];
        // The reader takes a half-open end, hence CardEnd() + 1.
        if (!reader.SetRange(first + i, r.CardStart(), r.CardEnd() + 1, r.Displacement(),
                             static_cast<uint8_t>(firstFile + r.FileIndex())))
            return false;
    }
    return true;
}

} // namespace corvid
