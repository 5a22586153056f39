// One source of sectors: a whole-disk block device, a card image file, a backup
// file, or memory (tests and fuzzing). Everything that reads or writes card bytes
// goes through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace corvid {

enum class IoStatus : uint8_t {
    Ok = 0,
    Failed = 1,         // any failure other than write protection
    WriteProtected = 2, // the medium refused the write as read-only (EROFS, BLKROGET)
};

class BlockDevice {
public:
    virtual ~BlockDevice() = default;

    // Reads exactly out.size() bytes at byte position pos. A read that would run past
    // the end of the medium fails (nothing is invented).
    virtual IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) = 0;
    // Writes exactly data.size() bytes at byte position pos.
    virtual IoStatus WriteAt(uint64_t pos, std::span<const uint8_t> data) = 0;

    // Size of the medium in bytes.
    virtual uint64_t SizeBytes() const = 0;
    // The logical sector size the medium reports (512 for files and memory).
    virtual uint32_t ReportedSectorSize() const { return 512; }
    virtual bool IsWritable() const = 0;
    // Path this device was opened from ("" for memory).
    virtual std::string Path() const = 0;

    // A second, independent handle on the same medium (prefetch workers each use
    // their own). Null when the medium cannot be opened again.
    virtual std::unique_ptr<BlockDevice> Reopen() const = 0;
};

} // namespace corvid
