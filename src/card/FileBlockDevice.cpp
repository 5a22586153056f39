#include "card/FileBlockDevice.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvid {

namespace {

bool IsReadOnlyError(int err) { return err == EROFS || err == EACCES || err == EPERM; }

// Queries size, sector size and the read-only flag of an open descriptor.
bool QueryGeometry(int fd, bool& isBlock, uint64_t& size, uint32_t& sectorSize, bool& readOnly,
                   int& err) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        err = errno;
        return false;
    }
    readOnly = false;
    if (S_ISBLK(st.st_mode)) {
        isBlock = true;
        uint64_t bytes = 0;
        if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            err = errno;
            return false;
        }
        int ssz = 0;
        if (ioctl(fd, BLKSSZGET, &ssz) != 0 || ssz <= 0) {
            err = errno ? errno : EINVAL;
            return false;
        }
        int ro = 0;
        if (ioctl(fd, BLKROGET, &ro) == 0 && ro != 0) readOnly = true;
        size = bytes;
        sectorSize = static_cast<uint32_t>(ssz);
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        isBlock = false;
        size = static_cast<uint64_t>(st.st_size);
        sectorSize = 512;
        return true;
    }
    err = ENODEV; // directories, pipes, character devices are no media
    return false;
}

int OpenFd(const std::string& path, int flags, int& err) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) err = errno;
    return fd;
}

} // namespace

FileBlockDevice::~FileBlockDevice() {
    if (fd_ >= 0) ::close(fd_);
}

FileOpenResult FileBlockDevice::Open(const std::string& path, FileAccess access) {
    FileOpenResult result;
    int err = 0;
    int fd = -1;
    bool writable = false;
    bool refusedWrite = false; // the read-write open was refused as read-only
    if (access != FileAccess::ReadOnly) {
        fd = OpenFd(path, O_RDWR, err);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
            // An image file without any write permission bit is write-protected,
            // also for a user (root) whom the system would let write it anyway.
            ::close(fd);
            fd = -1;
            err = EROFS;
            refusedWrite = true;
        } else if (fd >= 0) {
            writable = true;
        } else if (IsReadOnlyError(err) || err == ETXTBSY) {
            refusedWrite = true;
        } else {
            result.error = err;
            return result;
        }
    }
    const int rwErr = err;
    if (fd < 0) {
        int roErr = 0;
        fd = OpenFd(path, O_RDONLY, roErr);
        if (fd < 0) {
            result.error = roErr;
            return result;
        }
    }
    std::unique_ptr<FileBlockDevice> dev(new FileBlockDevice());
    dev->fd_ = fd;
    dev->path_ = path;
    dev->access_ = access;
    bool readOnlyMedium = false;
    if (!QueryGeometry(fd, dev->isBlock_, dev->size_, dev->sectorSize_, readOnlyMedium, err)) {
        result.error = err;
        result.sizeQueryFailed = true;
        return result; // dev closes fd
    }
    // A refused read-write open is write protection when the medium itself is read-only
    // (EROFS, a read-only device, a read-only file); a block device that merely denies
    // this user write access is a permission problem, not a write-protect switch.
    bool writeProtected = readOnlyMedium || (refusedWrite && (rwErr == EROFS || !dev->isBlock_));
    dev->writeProtected_ = writeProtected;
    dev->writable_ = writable && !readOnlyMedium;
    if (access == FileAccess::ReadWrite && !dev->writable_) {
        result.status = writeProtected ? IoStatus::WriteProtected : IoStatus::Failed;
        result.error = writeProtected ? EROFS : (rwErr ? rwErr : EACCES);
        return result;
    }
    result.device = std::move(dev);
    result.status = IoStatus::Ok;
    result.error = 0;
    return result;
}

FileOpenResult FileBlockDevice::Adopt(int fd, const std::string& path, FileAccess access, bool writable) {
    FileOpenResult result;
    if (fd < 0) {
        result.error = EBADF;
        return result;
    }
    std::unique_ptr<FileBlockDevice> dev(new FileBlockDevice());
    dev->fd_ = fd;
    dev->path_ = path;
    dev->access_ = access;
    dev->adopted_ = true;
    bool readOnlyMedium = false;
    int err = 0;
    if (!QueryGeometry(fd, dev->isBlock_, dev->size_, dev->sectorSize_, readOnlyMedium, err)) {
        result.error = err;
        result.sizeQueryFailed = true;
        return result;
    }
    dev->writeProtected_ = readOnlyMedium;
    dev->writable_ = writable && !readOnlyMedium;
    if (access == FileAccess::ReadWrite && !dev->writable_) {
        result.status = readOnlyMedium ? IoStatus::WriteProtected : IoStatus::Failed;
        result.error = readOnlyMedium ? EROFS : EACCES;
        return result;
    }
    result.device = std::move(dev);
    result.status = IoStatus::Ok;
    return result;
}

IoStatus FileBlockDevice::ReadAt(uint64_t pos, std::span<uint8_t> out) {
    if (fd_ < 0) return IoStatus::Failed;
    if (pos > static_cast<uint64_t>(LLONG_MAX) || out.size() > static_cast<uint64_t>(LLONG_MAX) - pos)
        return IoStatus::Failed;
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            return IoStatus::Failed;
        }
        if (n == 0) { // end of medium before every byte was read
            lastError_ = 0;
            return IoStatus::Failed;
        }
        done += static_cast<size_t>(n);
    }
    return IoStatus::Ok;
}

IoStatus FileBlockDevice::WriteAt(uint64_t pos, std::span<const uint8_t> data) {
    if (fd_ < 0) return IoStatus::Failed;
    if (!writable_) return writeProtected_ ? IoStatus::WriteProtected : IoStatus::Failed;
    // Never grow the medium: an image file keeps the size of the card it copies.
    if (pos > size_ || size_ - pos < data.size()) return IoStatus::Failed;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(pos + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            return (errno == EROFS || errno == EPERM) ? IoStatus::WriteProtected : IoStatus::Failed;
        }
        if (n == 0) {
            lastError_ = ENOSPC;
            return IoStatus::Failed;
        }
        done += static_cast<size_t>(n);
    }
    return IoStatus::Ok;
}

std::unique_ptr<BlockDevice> FileBlockDevice::Reopen() const {
    if (adopted_) {
        // The path cannot be opened by this user; the same open file serves again
        // (reads and writes are positional, so the handles do not disturb each other).
        const int again = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
        if (again < 0) return nullptr;
        return std::move(Adopt(again, path_, writable_ ? FileAccess::ReadWriteIfAllowed : FileAccess::ReadOnly,
                               writable_).device);
    }
    FileAccess access = writable_ ? FileAccess::ReadWriteIfAllowed : FileAccess::ReadOnly;
    FileOpenResult r = Open(path_, access);
    return std::move(r.device);
}

} // namespace corvid
