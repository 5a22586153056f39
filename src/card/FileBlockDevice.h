// A medium reached through a path: a card image file, a backup file or a whole-disk
// block device. Reads and writes are positional (pread/pwrite) and complete: a
// read or write that cannot move every byte fails.
#pragma once

#include <memory>
#include <string>

#include "card/BlockDevice.h"

namespace corvid {

enum class FileAccess : uint8_t {
    ReadOnly,
    ReadWrite,          // fails when the medium cannot be opened for writing
    ReadWriteIfAllowed, // read-write when allowed, else read-only (reading still works)
};

class FileBlockDevice;

struct FileOpenResult {
    std::unique_ptr<FileBlockDevice> device; // null on failure
    IoStatus status = IoStatus::Failed;      // WriteProtected: the medium is read-only
    int error = 0;                           // errno of the failure (0 on success)
    bool sizeQueryFailed = false;            // opened, but its size could not be had
};

class FileBlockDevice : public BlockDevice {
public:
    ~FileBlockDevice() override;
    FileBlockDevice(const FileBlockDevice&) = delete;
    FileBlockDevice& operator=(const FileBlockDevice&) = delete;

    static FileOpenResult Open(const std::string& path, FileAccess access);
    // Takes over a descriptor that something else opened for `path` (the device door);
    // `writable` says whether it was opened for writing. Reopen duplicates it.
    static FileOpenResult Adopt(int fd, const std::string& path, FileAccess access, bool writable);

    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override;
    IoStatus WriteAt(uint64_t pos, std::span<const uint8_t> data) override;
    uint64_t SizeBytes() const override { return size_; }
    uint32_t ReportedSectorSize() const override { return sectorSize_; }
    bool IsWritable() const override { return writable_; }
    std::string Path() const override { return path_; }
    // Opens the same path again with the same access.
    std::unique_ptr<BlockDevice> Reopen() const override;

    bool IsBlockDevice() const { return isBlock_; }
    // The medium reported itself read-only (write-protect switch, read-only file).
    bool IsWriteProtected() const { return writeProtected_; }
    // errno of the last failed read or write (0 when none failed).
    int LastError() const { return lastError_; }

private:
    FileBlockDevice() = default;

    int fd_ = -1;
    std::string path_;
    uint64_t size_ = 0;
    uint32_t sectorSize_ = 512;
    bool isBlock_ = false;
    bool writable_ = false;
    bool writeProtected_ = false;
    FileAccess access_ = FileAccess::ReadOnly;
    bool adopted_ = false;
    int lastError_ = 0;
};

} // namespace corvid
