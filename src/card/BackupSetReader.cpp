/*
 * Turns card sector reads into reads of backup files through a shared range map, descrambling each
 * read with its entry's key. With isDrive set, it reads the card device directly, offset by
 * displacement_, and never descrambles. The map is built with AllocateMap or AppendMap, then
 * SetRange and AddFile. ReadSector looks up the entry for a position, takes that entry's
 * displacement and key as current state, and reopens the entry's file. Copies share file_ and map_
 * but never own the map, so only the allocating object can change it.
 */
#include "card/BackupSetReader.h"

#include <climits>

#include "card/FileBlockDevice.h"
#include "card/ScrambleTable.h"

namespace corvid {

namespace {
constexpr uint64_t kNoSector = 0xFFFFFFFFu;
// The first 48 bytes of a file header are stored plain. Scrambled data after the header starts at
// that byte.
constexpr uint64_t kPlainHeaderBytes = 48;
} // namespace

CBackupSetReader::CBackupSetReader() = default;

// mapOwned_ is cleared, so a copy's SetRange and AppendMap fail while it reads the same map.
CBackupSetReader::CBackupSetReader(const CBackupSetReader& other)
    : isDrive(other.isDrive),
      file_(other.file_),
      displacement_(other.displacement_),
      scrambleByte_(other.scrambleByte_),
      map_(other.map_),
      mapOwned_(false),
      files_(other.files_),
      opener_(other.opener_),
      resolver_(other.resolver_) {}

CBackupSetReader& CBackupSetReader::operator=(const CBackupSetReader& other) {
    if (this == &other) return *this;
    isDrive = other.isDrive;
    file_ = other.file_;
    displacement_ = other.displacement_;
    scrambleByte_ = other.scrambleByte_;
    map_ = other.map_;
    mapOwned_ = false;
    files_ = other.files_;
    opener_ = other.opener_;
    resolver_ = other.resolver_;
    return *this;
}

bool CBackupSetReader::Open(const std::string& path) {
    file_.reset();
    if (isDrive) {
        CCardDevice card;
        card.isDrive = true;
        card.SetResolver(resolver_);
        if (!card.Open(path)) return false;
        file_ = card.Device();
        return true;
    }
    if (opener_) {
        file_ = opener_(path);
    } else {
        std::string p = path;
        // A trailing slash is dropped, so "a/b/" opens "a/b"; a lone "/" is kept.
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        file_ = FileBlockDevice::Open(p, FileAccess::ReadOnly).device;
    }
    return file_ != nullptr;
}

bool CBackupSetReader::Close() {
    file_.reset();
    return true;
}

bool CBackupSetReader::AllocateMap(uint32_t count, uint8_t tableIndex) {
    if (isDrive) return false;
    // Any existing map is replaced; copies still holding the old one keep it.
    map_ = std::make_shared<RangeMap>();
    map_->start.assign(count, 0);
    map_->end.assign(count, 0);
    map_->displacement.assign(count, 0);
    map_->file.assign(count, 0);
    map_->key.assign(count, kScrambleTable[tableIndex]);
    mapOwned_ = true;
    scrambleByte_ = kScrambleTable[tableIndex];
    return true;
}

bool CBackupSetReader::AppendMap(uint32_t count, uint8_t tableIndex, uint32_t& firstIndex) {
    if (isDrive) return false;
    // With no map yet, appending is allocating, and the first new index is 0.
    if (!map_) return AllocateMap(count, tableIndex) && ((firstIndex = 0), true);
    if (!mapOwned_) return false;
    // For example, a map of 3 entries appended by 2 gives firstIndex 3 and size 5. Only the two
    // new entries get the new table key.
    firstIndex = static_cast<uint32_t>(map_->start.size());
    const size_t n = map_->start.size() + count;
    map_->start.resize(n, 0);
    map_->end.resize(n, 0);
    map_->displacement.resize(n, 0);
    map_->file.resize(n, 0);
    map_->key.resize(n, kScrambleTable[tableIndex]);
    return true;
}

bool CBackupSetReader::SetRange(uint32_t i, uint64_t start, uint64_t end, int64_t displacement,
                                uint8_t file) {
    // Only the owner can fill entries, and only at existing indices.
    if (!map_ || !mapOwned_ || i >= map_->start.size()) return false;
    map_->start[i] = start;
    map_->end[i] = end;
    map_->displacement[i] = displacement;
    map_->file[i] = file;
    return true;
}

int64_t CBackupSetReader::FindEntry(uint64_t position) const {
    if (!map_) return -1;
    // The search is linear and the first match wins, so where entries overlap the lower index is
    // used.
    for (size_t i = 0; i < map_->start.size(); ++i)
        if (map_->start[i] <= position && position < map_->end[i]) return static_cast<int64_t>(i);
    return -1;
}

bool CBackupSetReader::ReadAt(int64_t displacement, uint64_t position, std::span<uint8_t> out) {
    // Target is position plus displacement: position 4096 with displacement -1024 reads file byte
    // 3072. A negative target, or an overflowing one, fails.
    if (!file_ || position > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t pos = static_cast<int64_t>(position);
    if (displacement > 0 && pos > INT64_MAX - displacement) return false;
    const int64_t target = pos + displacement;
    if (target < 0) return false;
    return file_->ReadAt(static_cast<uint64_t>(target), out) == IoStatus::Ok;
}

bool CBackupSetReader::ReadSector(std::span<uint8_t> buffer, uint64_t sector) {
    if (buffer.size() < kSectorSize || sector > UINT64_MAX / kSectorSize) return false;
    const uint64_t position = sector * kSectorSize;
    std::span<uint8_t> out = buffer.first(kSectorSize);
    if (isDrive) {
        if (!file_ || sector == kNoSector) return false;
        return ReadAt(displacement_, position, out);
    }
    // The entry's displacement and key become the reader's current state, so later ReadSectors and
    // ReadAfterHeader calls use them.
    const int64_t i = FindEntry(position);
    if (i < 0) return false;
    displacement_ = map_->displacement[static_cast<size_t>(i)];
    scrambleByte_ = map_->key[static_cast<size_t>(i)];
    // The entry's file is opened afresh on every call: nothing relies on a file
    // staying open between calls, so copies may close what they were handed.
    file_.reset();
    const uint8_t f = map_->file[static_cast<size_t>(i)];
    // A file index beyond the file list leaves file_ null, and the read fails.
    if (f < files_.size()) Open(files_[f]);
    if (!file_ || sector == kNoSector) return false;
    if (!ReadAt(displacement_, position, out)) return false;
    ScrambleBytes(out, scrambleByte_);
    return true;
}

bool CBackupSetReader::ReadSectors(std::span<uint8_t> buffer, uint64_t bytePosition, uint32_t count) {
    const uint64_t bytes = uint64_t{count} * kSectorSize;
    if (buffer.size() < bytes) return false;
    // Only the first byte position is looked up; the whole run comes from the file already open.
    // With no matching entry, the previous displacement and key stay in use.
    if (!isDrive) {
        const int64_t i = FindEntry(bytePosition);
        if (i >= 0) {
            displacement_ = map_->displacement[static_cast<size_t>(i)];
            scrambleByte_ = map_->key[static_cast<size_t>(i)];
        }
    }
    if (!file_) return false;
    std::span<uint8_t> out = buffer.first(static_cast<size_t>(bytes));
    if (!ReadAt(displacement_, bytePosition, out)) return false;
    // Drive reads are returned as read, without descrambling.
    if (!isDrive) ScrambleBytes(out, scrambleByte_);
    return true;
}

bool CBackupSetReader::ReadFileHeader(std::span<uint8_t> buffer) {
    if (!file_ || buffer.size() < kSectorSize) return false;
    std::span<uint8_t> out = buffer.first(kSectorSize);
    if (file_->ReadAt(0, out) != IoStatus::Ok) return false;
    ScrambleBytes(out.subspan(kPlainHeaderBytes), scrambleByte_);
    return true;
}

bool CBackupSetReader::ReadAfterHeader(std::span<uint8_t> buffer, uint32_t count) {
    const uint64_t bytes = uint64_t{count} * kSectorSize;
    if (!file_ || buffer.size() < bytes) return false;
    std::span<uint8_t> out = buffer.first(static_cast<size_t>(bytes));
    // Reads count sectors from file byte 48 plus displacement_, descrambled with the current key.
    if (!ReadAt(displacement_, kPlainHeaderBytes, out)) return false;
    ScrambleBytes(out, scrambleByte_);
    return true;
}

bool CBackupSetReader::Reset() {
    // Copies that share the map keep their own reference to it.
    map_.reset();
    mapOwned_ = false;
    isDrive = false;
    displacement_ = 0;
    files_.clear();
    return true;
}

} // namespace corvid
