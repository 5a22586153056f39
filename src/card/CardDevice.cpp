/*
 * Opens a card source, an in-memory medium or a backup file into one shared BlockDevice handle,
 * and maps every read and write through a signed displacement. OpenResolved is the single path
 * behind Open and OpenForWrite: memory names go to OpenDevice, backup files open read-only, and
 * drive paths go through the resolver, which decides whether the disk may be written. Every read
 * and write passes Target, so a position that would fall below zero or overflow is refused before
 * the medium is touched. Reads from backups then have the scramble byte applied. isDrive is
 * checked when each call runs, so it has to be set before Open and SetBackupWindow.
 */
#include "card/CardDevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "card/CardMedium.h"
#include "card/FileBlockDevice.h"
#include "card/MemoryMedia.h"
#include "card/ScrambleTable.h"

namespace corvid {

namespace {

// A sector number equal to this is refused by ReadSector and WriteSector before any position is
// computed.
constexpr uint32_t kNoSector = 0xFFFFFFFFu;
// WriteZeros writes at most this many bytes per call.
constexpr size_t kZeroChunk = 1u << 20;

// Removes one trailing slash and keeps a lone "/": "/mnt/card/" becomes "/mnt/card", while
// "/mnt/card//" still ends in one slash.
std::string DropTrailingSlash(const std::string& path) {
    if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

} // namespace

CCardDevice::CCardDevice() = default;

// Clears the disk name, config root and error first, so a failed open leaves nothing of the
// previous source behind. DiskSize and SectorCount are rewritten only on the paths that set them.
bool CCardDevice::OpenResolved(const std::string& pathIn, bool forWrite) {
    device_.reset();
    diskName_.clear();
    configRoot_.clear();
    lastError_ = 0;
    sourcePath_ = pathIn;
    // Tests and fuzzing give media that exist only in memory under "memory:" names
    // (MemoryMedia.h); such a name is never looked up on disk.
    if (IsMemoryMediumName(pathIn)) {
        std::shared_ptr<BlockDevice> medium = OpenMemoryMedium(pathIn);
        if (!medium) {
            lastError_ = ENOENT;
            return false;
        }
        // Writable opening applies only to a drive, so a memory medium used as a backup file opens
        // read-only even under OpenForWrite.
        const bool ok = forWrite && isDrive ? OpenDeviceForWrite(std::move(medium)) : OpenDevice(std::move(medium));
        // OpenDevice fails only on a null medium, which is excluded above, so a failure here comes
        // from OpenDeviceForWrite refusing a medium that is not writable.
        if (!ok) lastError_ = EROFS;
        return ok;
    }
    const std::string path = DropTrailingSlash(pathIn);
    if (path.empty()) {
        lastError_ = ENOENT;
        return false;
    }
    // Backup files skip the resolver and leave DiskSize and SectorCount as they were.
    if (!isDrive) { // a backup file: read only
        FileOpenResult r = FileBlockDevice::Open(path, FileAccess::ReadOnly);
        if (!r.device) {
            lastError_ = r.error;
            return false;
        }
        device_ = std::move(r.device);
        return true;
    }
    CardSourceResult res = resolver_.Resolve(path);
    if (!res.ok) {
        lastError_ = res.error;
        return false;
    }
    const bool isDisk = res.source.kind == CardSourceKind::Disk;
    // A disk that is not removable is never a card and is never written.
    const bool mayWrite = !isDisk || resolver_.IsRemovableDisk(res.source.diskName);
    if (forWrite) {
        if (!mayWrite) {
            lastError_ = EPERM;
            return false;
        }
        if (isDisk && resolver_.IsReadOnlyDisk(res.source.diskName)) {
            DiskSize = kDiskSizeWriteProtected;
            lastError_ = EROFS;
            return false;
        }
    }
    // A write open demands ReadWrite. A read of a removable or non-disk source requests
    // ReadWriteIfAllowed, and a fixed disk is opened ReadOnly.
    FileAccess access = forWrite ? FileAccess::ReadWrite
                                 : (mayWrite ? FileAccess::ReadWriteIfAllowed : FileAccess::ReadOnly);
    FileOpenResult r = OpenCardMedium(res.source.devicePath, access);
    if (!r.device) {
        // Even a failed open records the write-protect finding in DiskSize, so the caller can tell
        // it apart from other errors through LastError and DiskSize.
        if (r.status == IoStatus::WriteProtected) DiskSize = kDiskSizeWriteProtected;
        lastError_ = r.error;
        return false;
    }
    DiskSize = r.device->SizeBytes();
    const uint32_t bps = r.device->ReportedSectorSize();
    // A reported sector size of 0 gives SectorCount 0 instead of a division by zero. With 512-byte
    // sectors, a 1 GiB medium gives 2097152.
    SectorCount = bps != 0 ? DiskSize / bps : 0;
    diskName_ = res.source.diskName;
    configRoot_ = res.source.configRoot;
    device_ = std::move(r.device);
    return true;
}

bool CCardDevice::Open(const std::string& path) { return OpenResolved(path, false); }

bool CCardDevice::OpenForWrite(const std::string& path) { return OpenResolved(path, true); }

bool CCardDevice::OpenDevice(std::shared_ptr<BlockDevice> device) {
    device_.reset();
    diskName_.clear();
    configRoot_.clear();
    if (!device) return false;
    DiskSize = device->SizeBytes();
    const uint32_t bps = device->ReportedSectorSize();
    SectorCount = bps != 0 ? DiskSize / bps : 0;
    sourcePath_ = device->Path();
    device_ = std::move(device);
    return true;
}

// A null device falls through to OpenDevice, which returns false without marking DiskSize.
bool CCardDevice::OpenDeviceForWrite(std::shared_ptr<BlockDevice> device) {
    if (device && !device->IsWritable()) {
        device_.reset();
        DiskSize = kDiskSizeWriteProtected;
        return false;
    }
    return OpenDevice(std::move(device));
}

bool CCardDevice::Close() {
    device_.reset();
    return true;
}

// On a drive, displacement and scramble byte are forced to 0 and false is returned, so drive
// sectors are always addressed at their absolute positions.
bool CCardDevice::SetBackupWindow(int64_t displacement, uint8_t tableIndex) {
    if (isDrive) {
        displacement_ = 0;
        scrambleByte_ = 0;
        return false;
    }
    displacement_ = displacement;
    scrambleByte_ = kScrambleTable[tableIndex];
    return true;
}

// Example: position 1024 with displacement -512 gives target 512, while displacement -2048 gives
// -1024 and is refused. The second check rejects a positive displacement whose sum would pass
// INT64_MAX.
bool CCardDevice::Target(uint64_t position, uint64_t& target) const {
    if (position > static_cast<uint64_t>(INT64_MAX)) return false;
    const int64_t pos = static_cast<int64_t>(position);
    if (displacement_ > 0 && pos > INT64_MAX - displacement_) return false;
    const int64_t t = pos + displacement_;
    if (t < 0) return false;
    target = static_cast<uint64_t>(t);
    return true;
}

// Unscrambling is skipped for drives even when asked, and a failed ReadAt returns before any XOR.
bool CCardDevice::ReadRaw(uint64_t position, std::span<uint8_t> out, bool unscramble) {
    if (!device_) return false;
    uint64_t target = 0;
    if (!Target(position, target)) return false;
    if (device_->ReadAt(target, out) != IoStatus::Ok) return false;
    if (unscramble && !isDrive) ScrambleBytes(out, scrambleByte_);
    return true;
}

bool CCardDevice::ReadSector(std::span<uint8_t> buffer, uint32_t sector) {
    if (!device_ || sector == kNoSector || buffer.size() < kSectorSize) return false;
    // The sector is widened before multiplying, so sector 8 maps to byte 4096 and large sector
    // numbers cannot wrap in 32 bits.
    return ReadRaw(uint64_t{sector} * kSectorSize, buffer.first(kSectorSize), true);
}

bool CCardDevice::ReadSectors(std::span<uint8_t> buffer, uint64_t bytePosition, uint32_t count) {
    // count is widened before multiplying, so 0x800000 sectors give 4 GiB rather than wrapping. A
    // count of 0 asks ReadAt for zero bytes.
    const uint64_t bytes = uint64_t{count} * kSectorSize;
    if (!device_ || buffer.size() < bytes) return false;
    return ReadRaw(bytePosition, buffer.first(static_cast<size_t>(bytes)), true);
}

bool CCardDevice::ReadAtDisplacement(std::span<uint8_t> buffer) {
    if (!device_ || buffer.size() < kSectorSize) return false;
    // Position 0 plus the displacement reads the sector at the displacement itself, and it stays
    // unscrambled.
    return ReadRaw(0, buffer.first(kSectorSize), false);
}

uint8_t CCardDevice::WriteSector(std::span<const uint8_t> buffer, uint32_t sector) {
    if (!device_ || sector == kNoSector) return kWriteNotOpen;
    if (buffer.size() < kSectorSize) return kWriteFailed;
    uint64_t target = 0;
    if (!Target(uint64_t{sector} * kSectorSize, target)) return kWriteFailed;
    switch (device_->WriteAt(target, buffer.first(kSectorSize))) {
    case IoStatus::Ok: return kWriteOk;
    case IoStatus::WriteProtected: return kWriteProtected;
    default: return kWriteFailed;
    }
}

bool CCardDevice::WriteZeros(uint64_t bytePosition, uint64_t byteCount) {
    if (!device_) return false;
    uint64_t target = 0;
    if (!Target(bytePosition, target)) return false;
    // Refuses a range whose end would pass UINT64_MAX before anything is written.
    if (byteCount > UINT64_MAX - target) return false;
    // The zero buffer is at most one chunk: 2.5 MiB is written as 1 MiB, 1 MiB and 0.5 MiB. A
    // byteCount of 0 skips the loop and returns true.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(byteCount, kZeroChunk)), 0);
    uint64_t done = 0;
    while (done < byteCount) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(byteCount - done, zeros.size()));
        if (device_->WriteAt(target + done, std::span<const uint8_t>(zeros.data(), n)) != IoStatus::Ok)
            return false;
        done += n;
    }
    return true;
}

} // namespace corvid
