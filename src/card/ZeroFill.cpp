/*
 * Zeroes a run of card sectors. When the device is flagged as a drive with no displacement and no
 * disk name, it first tries to punch a hole in the file behind the device. If the file system
 * cannot do that, or the device is of another kind, zeros are written through the device instead.
 */
#include "card/ZeroFill.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvid {

namespace {

// 1 zeroed, 0 failed, -1 the file system cannot punch holes (write zeros instead).
int PunchHole(const std::string& path, uint64_t pos, uint64_t bytes) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // The run must lie wholly inside the file. The check subtracts rather than adding pos and
    // bytes, so large values cannot wrap. Example: with a size of 1024, pos 512 and bytes 1024,
    // 512 is less than 1024, so the result is a plain failure and not the write-zeros fallback.
    if (pos > uint64_t(st.st_size) || uint64_t(st.st_size) - pos < bytes) return 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // KEEP_SIZE leaves the file's length unchanged, even when the hole reaches the end.
    const int rc = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(pos), off_t(bytes));
    // errno is saved here because close could change it before it is tested.
    const int err = errno;
    ::close(fd);
    if (rc == 0) return 1;
    // Only "not supported" answers send the caller to the write-zeros path; any other error counts
    // as a failed zeroing.
    return (err == EOPNOTSUPP || err == ENOSYS) ? -1 : 0;
}

} // namespace

bool ZeroSectors(CCardDevice& device, uint64_t first, uint64_t count) {
    if (!device.IsOpen() || !device.Device()) return false;
    if (count == 0) return true;
    const uint64_t pos = first * kSectorSize;
    const uint64_t bytes = count * kSectorSize;
    if (device.isDrive && device.Displacement() == 0 && device.DiskName().empty()) {
        const int r = PunchHole(device.Device()->Path(), pos, bytes);
        // A punched hole (1) or a real failure (0) is final. Only -1 falls through to writing
        // zeros.
        if (r >= 0) return r == 1;
    }
    return device.WriteZeros(pos, bytes);
}

} // namespace corvid
