/*
 * Backs the card image with one file descriptor. Create opens and truncates the file, then extends
 * it with ftruncate to the requested sector count, so ranges never written stay holes that read
 * back as zeros. Read and Write check the range against the size recorded by Create, then loop
 * pread or pwrite until the whole-sector transfer is done, retrying short transfers. Close
 * releases the descriptor, and both the destructor and Create run it.
 */
#include "SparseImage.h"

#include "Bytes.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvid::mkcard {

SparseImage::~SparseImage() { Close(); }

bool SparseImage::Create(const std::string& path, uint64_t sectors)
{
    Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return false;
    if (::ftruncate(fd_, static_cast<off_t>(sectors * kSectorSize)) != 0) {
        Close();
        return false;
    }
    sectors_ = sectors;
    return true;
}

bool SparseImage::Write(uint64_t sector, const uint8_t* data, uint64_t count)
{
    // sector > sectors_ is tested first so sectors_ - sector cannot wrap; with 100 sectors, a
    // start of 98 allows at most 2.
    if (fd_ < 0 || sector > sectors_ || count > sectors_ - sector)
        return false;
    uint64_t total = count * kSectorSize, done = 0;
    while (done < total) {
        ssize_t n = ::pwrite(fd_, data + done, total - done, static_cast<off_t>(sector * kSectorSize + done));
        // A return of 0 counts as failure so the loop cannot spin forever without progress.
        if (n <= 0)
            return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

bool SparseImage::Read(uint64_t sector, uint8_t* data, uint64_t count) const
{
    if (fd_ < 0 || sector > sectors_ || count > sectors_ - sector)
        return false;
    uint64_t total = count * kSectorSize, done = 0;
    while (done < total) {
        ssize_t n = ::pread(fd_, data + done, total - done, static_cast<off_t>(sector * kSectorSize + done));
        if (n <= 0)
            return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

bool SparseImage::Close()
{
    if (fd_ < 0)
        return true;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

}  // namespace corvid::mkcard
