// One open card (a card source: the card's FAT mount point, a whole-disk block
// device or a card image file) or one backup file. 512-byte sectors at absolute
// positions, a signed displacement added to every byte position, and a scramble
// byte XORed into everything read from a backup file.
//
// Copies share the open handle (the underlying BlockDevice), as the recorder
// format's readers expect; the handle is released when the last copy lets go.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "card/BlockDevice.h"
#include "platform/CardSourceResolver.h"

namespace corvid {

// WriteSector result codes.
inline constexpr uint8_t kWriteOk = 0;
inline constexpr uint8_t kWriteFailed = 1;
inline constexpr uint8_t kWriteProtected = 2;
inline constexpr uint8_t kWriteNotOpen = 255;
// DiskSize value that marks a write-protected card.
inline constexpr uint64_t kDiskSizeWriteProtected = 19;
inline constexpr uint32_t kSectorSize = 512;

class CCardDevice {
public:
    CCardDevice();

    // Set by the owner before Open: true for a card source (never unscrambled,
    // opened read-write when allowed), false for a backup file (read-only, unscrambled).
    bool isDrive = false;
    // Total bytes of the medium, or kDiskSizeWriteProtected after a write-protect finding.
    uint64_t DiskSize = 0;
    uint64_t SectorCount = 0;

    // path may also name a medium registered in memory ("memory:...", MemoryMedia.h).
    bool Open(const std::string& path);
    bool OpenForWrite(const std::string& path);
    // Opens an already constructed medium (memory devices in tests and fuzzing).
    bool OpenDevice(std::shared_ptr<BlockDevice> device);
    // As OpenDevice, with the write-protect probe of OpenForWrite: a read-only medium
    // sets DiskSize = kDiskSizeWriteProtected and leaves the device closed.
    bool OpenDeviceForWrite(std::shared_ptr<BlockDevice> device);
    bool Close();
    bool IsOpen() const { return device_ != nullptr; }

    bool SetBackupWindow(int64_t displacement, uint8_t tableIndex);
    int64_t Displacement() const { return displacement_; }
    uint8_t ScrambleByte() const { return scrambleByte_; }

    // buffer must hold at least 512 (count × 512) bytes, else the read fails.
    bool ReadSector(std::span<uint8_t> buffer, uint32_t sector);
    bool ReadSectors(std::span<uint8_t> buffer, uint64_t bytePosition, uint32_t count);
    bool ReadAtDisplacement(std::span<uint8_t> buffer);
    uint8_t WriteSector(std::span<const uint8_t> buffer, uint32_t sector);
    bool WriteZeros(uint64_t bytePosition, uint64_t byteCount);

    // The path given to Open.
    const std::string& SourcePath() const { return sourcePath_; }
    // The mount point of the card's FAT partition when the source is a card whose
    // first partition is mounted ("" for image files, unmounted disks and backups):
    // the root below which "/config/..." files live.
    const std::string& ConfigRoot() const { return configRoot_; }
    std::shared_ptr<BlockDevice> Device() const { return device_; }
    // sysfs name of the whole disk opened for a card source ("" for images and files).
    const std::string& DiskName() const { return diskName_; }
    // errno of the last failed Open/OpenForWrite (0 when none failed).
    int LastError() const { return lastError_; }

    // Where card sources are looked up (/proc, /sys and /dev roots); tests use fixture trees.
    void SetResolver(const CardSourceResolver& resolver) { resolver_ = resolver; }
    const CardSourceResolver& Resolver() const { return resolver_; }

private:
    // byte position + displacement, or false when it falls below 0 or out of range.
    bool Target(uint64_t position, uint64_t& target) const;
    bool ReadRaw(uint64_t position, std::span<uint8_t> out, bool unscramble);
    bool OpenResolved(const std::string& path, bool forWrite);

    CardSourceResolver resolver_;
    std::string diskName_;
    int lastError_ = 0;
    std::shared_ptr<BlockDevice> device_;
    std::string sourcePath_;
    std::string configRoot_;
    int64_t displacement_ = 0;
    uint8_t scrambleByte_ = 0;
};

} // namespace corvid
