/*
 * Reads the recorder's config files either from a folder on disk or from the FAT volume of a
 * medium, and both report a missing or unreadable file as nullopt. FolderConfigFiles joins root,
 * the config folder and name, then reads a regular file up to kConfigFileMaxBytes in a loop.
 * FatConfigFiles hands each lookup to a FatFileReader, which is absent when the medium holds no
 * readable volume.
 */
#include "card/ConfigFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvid {

// Drops one trailing slash and keeps "/", so root "/mnt/card/" gives paths like
// "/mnt/card/config/time.ini".
FolderConfigFiles::FolderConfigFiles(std::string root) : root_(std::move(root)) {
    if (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string FolderConfigFiles::Path(const std::string& name) const {
    return root_ + "/" + kConfigFolder + "/" + name;
}

bool FolderConfigFiles::Exists(const std::string& name) const {
    // An empty root means no folder was given, so nothing exists here rather than being looked up
    // under "/config".
    if (root_.empty()) return false;
    struct stat st {};
    return ::stat(Path(name).c_str(), &st) == 0;
}

std::optional<std::string> FolderConfigFiles::Read(const std::string& name) const {
    if (root_.empty()) return std::nullopt;
    const int fd = ::open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    // A non-regular file, or one over the size limit, gives nullopt without being read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(kConfigFileMaxBytes)) {
        std::string bytes(size_t(st.st_size), '\0');
        size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // Interrupted reads are retried. A read of 0 ends the loop at end of file, and only a
            // negative result discards the bytes.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            done += size_t(n);
        }
        bytes.resize(done); // a file that shrank while being read gives what it held
        if (!failed) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// reader_ stays empty when FatFileReader::Open finds no volume, and both methods then report
// nothing.
FatConfigFiles::FatConfigFiles(std::shared_ptr<BlockDevice> medium) : reader_(FatFileReader::Open(std::move(medium))) {}

bool FatConfigFiles::Exists(const std::string& name) const {
    return reader_ && reader_->Find(std::string(kConfigFolder) + "/" + name).status == FatStatus::Ok;
}

std::optional<std::string> FatConfigFiles::Read(const std::string& name) const {
    if (!reader_) return std::nullopt;
    // The same size cap is passed to the FAT reader, so both kinds of reader refuse the same
    // oversized files.
    FatFileResult r = reader_->Read(std::string(kConfigFolder) + "/" + name, kConfigFileMaxBytes);
    if (r.status != FatStatus::Ok) return std::nullopt;
    return std::move(r.bytes);
}

} // namespace corvid
