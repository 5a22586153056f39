// Reads files from the FAT16 file system of the card's first partition without
// mounting it: the recorder's small text files in "config/" on a card image or on a
// card whose file system is not mounted. Read only. Every structure is checked and
// every walk is bounded (cluster numbers within the volume, no cluster visited
// twice, a file's size honoured and capped), so a damaged volume gives "not found"
// or "unreadable", never a fault.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "card/BlockDevice.h"

namespace corvid {

// The largest file Read returns by default: the config files are a few lines.
inline constexpr uint32_t kFatMaxFileBytes = 64 * 1024;

// A FAT16 volume as its boot sector describes it. Sector numbers are relative to
// the partition's first sector; clusters are numbered 2 .. clusterCount + 1.
struct FatVolume {
    uint64_t partitionStart = 0; // absolute sector of the boot sector
    uint32_t totalSectors = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t fatStart = 0;
    uint32_t fatSectors = 0;     // one FAT
    uint32_t rootStart = 0;
    uint32_t rootEntries = 0;
    uint32_t rootSectors = 0;
    uint32_t dataStart = 0;
    uint32_t clusterCount = 0;

    uint32_t ClusterBytes() const { return sectorsPerCluster * 512; }
    uint32_t LastCluster() const { return clusterCount + 1; }
};

// The boot sector of a FAT16 volume of at most partitionSectors sectors starting at
// partitionStart: 512-byte sectors, a power-of-two cluster size, at least one
// reserved sector, FAT and root entry, a FAT large enough for every cluster and a
// cluster count in FAT16's range. nullopt for anything else.
std::optional<FatVolume> ParseFat16BootSector(std::span<const uint8_t> boot, uint64_t partitionStart,
                                              uint64_t partitionSectors);

enum class FatStatus : uint8_t {
    Ok = 0,
    NotFound = 1,   // no such entry (or a folder on the way is missing)
    Unreadable = 2, // the entry exists but its data cannot be had: a broken chain, too large, a folder
};

struct FatEntry {
    bool isFolder = false;
    uint32_t firstCluster = 0;
    uint32_t size = 0;
};

struct FatLookup {
    FatStatus status = FatStatus::NotFound;
    FatEntry entry;
};

struct FatFileResult {
    FatStatus status = FatStatus::NotFound;
    std::string bytes;
};

class FatFileReader {
public:
    // Partition 1 of the medium's partition table, when it holds a FAT16 volume.
    static std::optional<FatFileReader> Open(std::shared_ptr<BlockDevice> device);

    const FatVolume& Volume() const { return volume_; }

    // Looks up "name" in the root folder or "folder/name" below it. Each part is
    // compared case-insensitively with the entry's 8.3 short name ("VERSION.INI")
    // and with its long name when it has one ("carpulsetype.ini"). Deleted entries
    // and volume labels are never found. A folder that cannot be read gives Unreadable.
    FatLookup Find(std::string_view path) const;

    // The bytes of the file at path (as Find). Unreadable when the entry is a folder,
    // its size exceeds maxBytes, or its cluster chain leaves the volume, loops, hits a
    // free or bad cluster, or ends before the size is covered.
    FatFileResult Read(std::string_view path, uint32_t maxBytes = kFatMaxFileBytes) const;

private:
    FatFileReader(std::shared_ptr<BlockDevice> device, const FatVolume& volume)
        : device_(std::move(device)), volume_(volume) {}

    bool ReadSectors(uint64_t relative, uint32_t count, std::span<uint8_t> out) const;
    // The FAT's entry for a cluster, nullopt when it cannot be read.
    std::optional<uint16_t> NextCluster(uint32_t cluster) const;
    FatLookup FindIn(const FatEntry* folder, std::string_view name) const;

    template <class Visit> FatStatus WalkChain(uint32_t first, Visit&& visit) const;

    std::shared_ptr<BlockDevice> device_;
    FatVolume volume_;
};

} // namespace corvid
