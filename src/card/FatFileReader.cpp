/*
 * Finds and reads files in the FAT16 volume of a medium's first partition, working directly on a
 * BlockDevice. Open checks partition entry 1 and hands its boot sector to ParseFat16BootSector,
 * whose FatVolume then bounds every later read. Find splits a path at slashes and calls FindIn for
 * each part. FindIn feeds the root's fixed sectors, or a folder's cluster chain, to a FolderScan
 * that matches short and long names. Read finds the entry and then walks its chain through
 * WalkChain, which asks NextCluster for each link.
 */
#include "card/FatFileReader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "record/ByteReader.h"

namespace corvid {

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr size_t kEntryBytes = 32;
// A folder holds at most 65,536 entries; a longer chain is damage.
constexpr size_t kMaxFolderBytes = 65536 * kEntryBytes;
// A long name spans at most 20 entries of 13 characters.
constexpr int kMaxLongNameParts = 20;
constexpr int kLongNamePartChars = 13;
// FAT16 entry values: 0xFFF8 and above end a chain, 0xFFF7 marks a bad cluster.
constexpr uint16_t kEndOfChain = 0xFFF8;

constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrFolder = 0x10;
constexpr uint8_t kAttrLongName = 0x0F;  // read-only | hidden | system | volume
// The top two attribute bits are ignored when testing for a long-name entry.
constexpr uint8_t kAttrLongNameMask = 0x3F;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kKanjiE5 = 0x05;  // a first name byte 0xE5 is stored as 0x05
constexpr uint8_t kLastLongPart = 0x40;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters only, so "version.ini" matches "VERSION.INI"; other bytes
// must be equal.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// "NAME.EXT" from the entry's 11 name bytes, blanks dropped.
std::string ShortName(const std::array<uint8_t, 11>& n) {
    // Trailing blanks are cut from each part. "VERSION INI" becomes "VERSION.INI", and a blank
    // extension gives just the base, as in "CONFIG".
    auto part = [&](size_t from, size_t len) {
        std::string s(reinterpret_cast<const char*>(n.data()) + from, len);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    std::string base = part(0, 8);
    if (!base.empty() && uint8_t(base[0]) == kKanjiE5) base[0] = char(kDeleted);
    const std::string ext = part(8, 3);
    return ext.empty() ? base : base + "." + ext;
}

// Rotates the sum right by one bit, then adds each of the 11 bytes. Every long-name part stores
// this value, which ties it to the short entry that follows.
uint8_t ShortNameChecksum(const std::array<uint8_t, 11>& n) {
    uint8_t sum = 0;
    for (uint8_t b : n) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + b);
    return sum;
}

// Scans a folder's entries, fed in pieces of whole entries, for one name.
class FolderScan {
public:
    explicit FolderScan(std::string_view wanted) : wanted_(wanted) {}

    // False when the scan is over: the name was found or the folder's end mark seen.
    bool Feed(std::span<const uint8_t> bytes) {
        for (size_t off = 0; off + kEntryBytes <= bytes.size(); off += kEntryBytes)
            if (!Entry(bytes.subspan(off, kEntryBytes))) return false;
        return true;
    }

    std::optional<FatEntry> found;

private:
    bool Entry(std::span<const uint8_t> e) {
        ByteReader r(e);
        std::array<uint8_t, 11> name{};
        r.read(name.data(), name.size());
        const uint8_t attr = r.u8();
        if (!r.ok()) return false;
        if (name[0] == 0x00) return false;  // nothing follows the end mark
        if (name[0] == kDeleted) {
            parts_ = 0;
            return true;
        }
        if ((attr & kAttrLongNameMask) == kAttrLongName) {
            LongNamePart(r);
            return true;
        }
        // A long name counts only when its parts arrived in order down to 1 and their checksum
        // matches this short entry. Volume labels also clear the collected parts.
        const bool longComplete = parts_ == 1 && ShortNameChecksum(name) == checksum_;
        parts_ = 0;
        if (attr & kAttrVolumeLabel) return true;
        if (!SameName(ShortName(name), wanted_) && !(longComplete && LongNameIs(wanted_))) return true;
        FatEntry entry;
        entry.isFolder = (attr & kAttrFolder) != 0;
        entry.firstCluster = r.u16At(26);
        entry.size = r.u32At(28);
        found = entry;
        return false;
    }

    // One entry of a long name: they come last part first, numbered down to 1, all
    // carrying the checksum of the short name they belong to.
    void LongNamePart(const ByteReader& r) {
        // For a 16-character name, the first part on disk is 0x42: k = 2 with the last-part flag.
        // That allocates 26 slots filled with 0xFFFF and fills slots 13–25. Then 0x01 must have k
        // = parts_ − 1 = 1 and the same checksum; it fills slots 0–12 and leaves parts_ at 1.
        const uint8_t seq = r.u8At(0);
        const int k = seq & 0x1F;
        const uint8_t sum = r.u8At(13);
        if (seq & kLastLongPart) {
            if (k == 0 || k > kMaxLongNameParts) {
                parts_ = 0;
                return;
            }
            longName_.assign(size_t(k) * kLongNamePartChars, 0xFFFF);
            checksum_ = sum;
        } else if (parts_ <= 1 || k != parts_ - 1 || sum != checksum_) {
            parts_ = 0;
            return;
        }
        parts_ = k;
        // Byte offsets of the 13 UTF-16 characters within a long-name entry: five from 1, six from
        // 14 and two from 28.
        static constexpr size_t kCharOffsets[kLongNamePartChars] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < kLongNamePartChars; ++i)
            longName_[size_t(k - 1) * kLongNamePartChars + size_t(i)] = r.u16At(kCharOffsets[i]);
    }

    // Stops at a 0x0000 terminator. A name that exactly fills its parts has none and ends with the
    // vector.
    bool LongNameIs(std::string_view wanted) const {
        std::string ascii;
        for (uint16_t c : longName_) {
            if (c == 0x0000) break;
            if (c >= 0x80) return false;  // the names looked for are ASCII
            ascii += char(c);
        }
        return SameName(ascii, wanted);
    }

    std::string_view wanted_;
    std::vector<uint16_t> longName_;
    int parts_ = 0;  // the number of the long-name part read last; 1 when complete
    uint8_t checksum_ = 0;
};

} // namespace

// The fields are read in their order in the boot sector from byte 11. A boot span shorter than 512
// bytes leaves r not ok and is rejected.
std::optional<FatVolume> ParseFat16BootSector(std::span<const uint8_t> boot, uint64_t partitionStart,
                                              uint64_t partitionSectors) {
    ByteReader r(boot);
    r.seek(11);
    const uint32_t bytesPerSector = r.u16();
    const uint32_t sectorsPerCluster = r.u8();
    const uint32_t reserved = r.u16();
    const uint32_t fats = r.u8();
    const uint32_t rootEntries = r.u16();
    const uint32_t total16 = r.u16();
    r.skip(1);  // media
    const uint32_t fatSectors = r.u16();
    r.seek(32);
    const uint32_t total32 = r.u32();
    r.seek(510);
    const uint16_t signature = r.u16();
    if (!r.ok() || signature != 0xAA55) return std::nullopt;
    if (bytesPerSector != kSectorBytes) return std::nullopt;
    // x & (x − 1) is zero only for powers of two: 16 & 15 = 0, while 12 & 11 = 8.
    if (sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0) return std::nullopt;
    if (reserved == 0 || fats == 0 || rootEntries == 0 || fatSectors == 0) return std::nullopt;
    const uint64_t total = total16 != 0 ? total16 : total32;
    if (total == 0 || total > partitionSectors) return std::nullopt;

    const uint64_t rootStart = uint64_t(reserved) + uint64_t(fats) * fatSectors;
    const uint64_t rootSectors = (uint64_t(rootEntries) * kEntryBytes + kSectorBytes - 1) / kSectorBytes;
    const uint64_t dataStart = rootStart + rootSectors;
    if (dataStart >= total) return std::nullopt;
    // For a boot sector with 1 reserved sector, 1 FAT of 245 sectors, 512 root entries and
    // 1,000,000 sectors, rootStart is 246, there are 32 root sectors, dataStart is 278, and
    // clusters = 999,722 / 16 = 62,482.
    const uint64_t clusters = (total - dataStart) / sectorsPerCluster;
    // The cluster count decides the FAT's width: FAT16 from 4,085 to 65,524.
    if (clusters < 4085 || clusters > 65524) return std::nullopt;
    // A FAT sector holds 256 two-byte entries, and the FAT must cover clusters + 2 entries. In the
    // example above, 245 × 256 = 62,720 ≥ 62,484.
    if (uint64_t(fatSectors) * (kSectorBytes / 2) < clusters + 2) return std::nullopt;

    FatVolume v;
    v.partitionStart = partitionStart;
    v.totalSectors = uint32_t(total);
    v.sectorsPerCluster = sectorsPerCluster;
    v.fatStart = reserved;
    v.fatSectors = fatSectors;
    v.rootStart = uint32_t(rootStart);
    v.rootEntries = rootEntries;
    v.rootSectors = uint32_t(rootSectors);
    v.dataStart = uint32_t(dataStart);
    v.clusterCount = uint32_t(clusters);
    return v;
}

// The boot sector's absolute byte offset is the entry's start sector times 512. The partition
// length from entry 1 caps the volume's total sectors.
std::optional<FatFileReader> FatFileReader::Open(std::shared_ptr<BlockDevice> device) {
    if (!device) return std::nullopt;
    std::array<uint8_t, kSectorBytes> sector{};
    if (device->ReadAt(0, sector) != IoStatus::Ok) return std::nullopt;
    ByteReader mbr(sector);
    if (mbr.u16At(510) != 0xAA55) return std::nullopt;
    constexpr size_t kEntry1 = 446;
    const uint8_t type = mbr.u8At(kEntry1 + 4);
    const uint32_t start = mbr.u32At(kEntry1 + 8);
    const uint32_t count = mbr.u32At(kEntry1 + 12);
    if (type == 0 || start == 0 || count == 0) return std::nullopt;
    if (device->ReadAt(uint64_t(start) * kSectorBytes, sector) != IoStatus::Ok) return std::nullopt;
    const std::optional<FatVolume> volume = ParseFat16BootSector(sector, start, count);
    if (!volume) return std::nullopt;
    return FatFileReader(std::move(device), *volume);
}

// Bounds are checked against the volume, not the device. Only the first count × 512 bytes of out
// are filled.
bool FatFileReader::ReadSectors(uint64_t relative, uint32_t count, std::span<uint8_t> out) const {
    if (relative + count > volume_.totalSectors || out.size() < uint64_t(count) * kSectorBytes) return false;
    const uint64_t pos = (volume_.partitionStart + relative) * kSectorBytes;
    return device_->ReadAt(pos, out.first(size_t(count) * kSectorBytes)) == IoStatus::Ok;
}

// Each entry takes two bytes. Cluster 300 is at byte 600, which is FAT sector 1 at offset 88. Each
// call reads one sector.
std::optional<uint16_t> FatFileReader::NextCluster(uint32_t cluster) const {
    const uint64_t offset = uint64_t(cluster) * 2;
    const uint64_t sector = offset / kSectorBytes;
    if (sector >= volume_.fatSectors) return std::nullopt;
    std::array<uint8_t, kSectorBytes> buf{};
    if (!ReadSectors(volume_.fatStart + sector, 1, buf)) return std::nullopt;
    ByteReader r(buf, size_t(offset % kSectorBytes));
    const uint16_t next = r.u16();
    if (!r.ok()) return std::nullopt;
    return next;
}

// Follows the chain from `first`, handing each cluster's bytes to visit until it
// returns false or the chain ends (Ok). Unreadable when a cluster number leaves the
// volume, a cluster comes round again, an entry is free, reserved or bad, or a read fails.
template <class Visit> FatStatus FatFileReader::WalkChain(uint32_t first, Visit&& visit) const {
    // seen is indexed directly by cluster number, so a loop is caught on its first repeat.
    std::vector<bool> seen(size_t(volume_.LastCluster()) + 1, false);
    std::vector<uint8_t> buf(volume_.ClusterBytes());
    uint32_t cluster = first;
    for (;;) {
        // A free link (0) fails the lower bound. Reserved and bad values from 0xFFF0 to 0xFFF7 lie
        // above LastCluster, which is at most 65,525, so they fail the upper bound.
        if (cluster < 2 || cluster > volume_.LastCluster() || seen[cluster]) return FatStatus::Unreadable;
        seen[cluster] = true;
        // Cluster 2 is the first data cluster. With 16 sectors per cluster, cluster 5 starts 48
        // sectors after dataStart.
        const uint64_t sector = volume_.dataStart + uint64_t(cluster - 2) * volume_.sectorsPerCluster;
        if (!ReadSectors(sector, volume_.sectorsPerCluster, buf)) return FatStatus::Unreadable;
        if (!visit(std::span<const uint8_t>(buf))) return FatStatus::Ok;
        const std::optional<uint16_t> next = NextCluster(cluster);
        if (!next) return FatStatus::Unreadable;
        if (*next >= kEndOfChain) return FatStatus::Ok;
        cluster = *next;
    }
}

// With 512 root entries, bytes is 16,384 over 32 whole sectors. With a count that is not a
// multiple of 16, the last sector is fed only as far as the entries reach.
FatLookup FatFileReader::FindIn(const FatEntry* folder, std::string_view name) const {
    FolderScan scan(name);
    if (!folder) {
        // The root folder: a fixed run of sectors after the FAT.
        const uint64_t bytes = uint64_t(volume_.rootEntries) * kEntryBytes;
        std::array<uint8_t, kSectorBytes> buf{};
        for (uint32_t i = 0; i < volume_.rootSectors; ++i) {
            if (!ReadSectors(volume_.rootStart + uint64_t(i), 1, buf)) return {FatStatus::Unreadable, {}};
            const uint64_t left = bytes - uint64_t(i) * kSectorBytes;
            if (!scan.Feed(std::span<const uint8_t>(buf).first(size_t(std::min<uint64_t>(left, kSectorBytes)))))
                break;
        }
    } else {
        size_t read = 0;
        bool tooLong = false;
        const FatStatus s = WalkChain(folder->firstCluster, [&](std::span<const uint8_t> bytes) {
            read += bytes.size();
            if (read > kMaxFolderBytes) {
                tooLong = true;
                return false;
            }
            return scan.Feed(bytes);
        });
        // A match counts even if the chain is broken later. A chain that ends without an end mark
        // and without a match gives NotFound, not Unreadable.
        if (!scan.found && (s != FatStatus::Ok || tooLong)) return {FatStatus::Unreadable, {}};
    }
    if (!scan.found) return {FatStatus::NotFound, {}};
    return {FatStatus::Ok, *scan.found};
}

// "config/version.ini" looks up "config" in the root, requires it to be a folder, then looks up
// "version.ini" inside it. Empty parts make leading, trailing or doubled slashes fail, and "." and
// ".." are refused too.
FatLookup FatFileReader::Find(std::string_view path) const {
    FatLookup result;
    std::optional<FatEntry> folder;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part.empty() || part == "." || part == "..") return {FatStatus::NotFound, {}};
        result = FindIn(folder ? &*folder : nullptr, part);
        if (result.status != FatStatus::Ok || slash == std::string_view::npos) return result;
        if (!result.entry.isFolder) return {FatStatus::NotFound, {}};
        folder = result.entry;
        start = slash + 1;
    }
}

FatFileResult FatFileReader::Read(std::string_view path, uint32_t maxBytes) const {
    const FatLookup found = Find(path);
    if (found.status != FatStatus::Ok) return {found.status, {}};
    const FatEntry& e = found.entry;
    if (e.isFolder || e.size > maxBytes) return {FatStatus::Unreadable, {}};
    FatFileResult out{FatStatus::Ok, {}};
    // A zero size returns at once, so a file whose first cluster is 0 is never walked.
    if (e.size == 0) return out;
    out.bytes.reserve(e.size);
    uint32_t left = e.size;
    const FatStatus s = WalkChain(e.firstCluster, [&](std::span<const uint8_t> bytes) {
        const size_t n = std::min<size_t>(left, bytes.size());
        out.bytes.append(reinterpret_cast<const char*>(bytes.data()), n);
        left -= uint32_t(n);
        // The last cluster is cut to the remaining size, and the walk stops once the size is
        // covered. A chain that ends early leaves left above zero, which gives Unreadable.
        return left > 0;
    });
    if (s != FatStatus::Ok || left != 0) return {FatStatus::Unreadable, {}};
    return out;
}

} // namespace corvid
