// The harness shared by the fuzz targets and by the regression test that replays
// their inputs: each target turns the fuzzer's bytes into a medium (a sparse
// memory device, registered under a "memory:" name for the readers that open a
// path; a tmpfs folder for the backup analysis, which lists the folder) and runs
// one reader over it. The bodies never fail on hostile input; a fault shows up as a
// sanitizer report or a hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "card/BlockDevice.h"
#include "recording/RecordSource.h"

namespace corvid::fuzz {

// The fixed geometry of the fuzzed card: what corvid-mkcard lays out for a card of
// 1,000,000 sectors. The FAT partition at 63, the recorder's partition S .. L.
inline constexpr uint64_t kCardSectors = 1000000;
inline constexpr uint32_t kFatStart = 63;
inline constexpr uint32_t kFatSectors = 941409;
inline constexpr uint32_t kRecorderStart = 941472;   // S: header copy 1
inline constexpr uint32_t kRecorderSectors = 57456;
inline constexpr uint32_t kRecorderLast = kRecorderStart + kRecorderSectors - 1;  // L: copy 2

// A medium of `sectors` sectors that reads zeros except where sectors were put.
// Reopened handles share the sectors.
class SparseBlockDevice : public BlockDevice {
public:
    explicit SparseBlockDevice(uint64_t sectors);
    void Put(uint64_t sector, std::span<const uint8_t> bytes);  // up to 512 bytes, rest zero

    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override;
    IoStatus WriteAt(uint64_t, std::span<const uint8_t>) override { return IoStatus::WriteProtected; }
    uint64_t SizeBytes() const override { return sectors_ * 512; }
    bool IsWritable() const override { return false; }
    std::string Path() const override { return {}; }
    std::unique_ptr<BlockDevice> Reopen() const override;

private:
    uint64_t sectors_;
    std::shared_ptr<std::map<uint64_t, std::vector<uint8_t>>> data_;
};

// A sparse image as (sector, bytes) pieces: a 4-byte medium size in sectors, then
// pieces of a 4-byte sector number and up to 512 bytes (the last may be short).
// Sizes are taken modulo 2^21 sectors so the medium stays addressable.
std::shared_ptr<SparseBlockDevice> DeviceFromPieces(std::span<const uint8_t> input);
// The inverse, for seeds: the named sectors of an image.
std::vector<uint8_t> PiecesOf(uint64_t mediumSectors, const std::map<uint64_t, std::vector<uint8_t>>& sectors);

// A card image held in memory and registered as a memory medium (card/MemoryMedia.h),
// so that the readers open it by name as they open a card: the fixed partition table
// and FAT boot sector, the input placed from header copy 1 (sector S) on, and header
// copy 2 and its parameter record mirrored at L and L-1 from the input's first two
// sectors. With fixChecksum the header checksum is recomputed after the input's
// edits so that changed header fields reach the area walks. Each image has its own
// name; it is unregistered when the image goes.
class CardImage {
public:
    CardImage();
    ~CardImage();
    CardImage(const CardImage&) = delete;
    CardImage& operator=(const CardImage&) = delete;
    // Replaces the image (handles opened on the previous one keep it); returns the
    // name that opens it.
    std::string Write(std::span<const uint8_t> fromHeader, bool fixChecksum);
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

// A backup folder in tmpfs holding one or two backup files split from the input:
// a 4-byte length of the first file, the first file, then the second file (if any
// bytes remain). Files are "VOV.bak" and the set's name for index 1.
class BackupFolder {
public:
    BackupFolder();
    ~BackupFolder();
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;
    std::string Write(std::span<const uint8_t> input);
    static std::vector<uint8_t> Join(std::span<const uint8_t> first, std::span<const uint8_t> second);

private:
    void Clear();
    std::string dir_;
};

// The most sectors a card analysis may read for what it listed (card_analysis
// aborts past it: a scan whose cost is not bounded by its list is a finding).
uint64_t CardAnalysisReadBudget(const CRecordSource& source);

// The targets. Each returns 0.
int FuzzHeaderLoad(const uint8_t* data, size_t size);
int FuzzCardAnalysis(const uint8_t* data, size_t size);
int FuzzBackupAnalysis(const uint8_t* data, size_t size);
int FuzzFrameDecode(const uint8_t* data, size_t size);
int FuzzHistoryStream(const uint8_t* data, size_t size);
int FuzzFatRead(const uint8_t* data, size_t size);

// The files fat_read looks for: the recorder's config files, a folder read as a file,
// a root file and a path through a file.
inline constexpr const char* kFuzzedFatPaths[] = {
    "config/version.ini", "config/version1.ini", "config/version2.ini", "config/version3.ini",
    "config/time.ini",    "config/selfadj.ini",  "config/carpulsetype.ini", "config",
    "ROOT.TXT",           "config/version.ini/x",
};

} // namespace corvid::fuzz
