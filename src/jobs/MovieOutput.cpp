/*
 * Writes one movie as a series of AVI files through a single work buffer. AddChunk places each
 * chunk (8-byte header, payload, pad byte) in the buffer and records its index entry; Flush
 * appends the buffer to the open file; FlushIfFull applies the per-frame flush and split rule;
 * FinishFile appends the index and writes the header over the start of the file. Sound is gathered
 * apart from the video and becomes one chunk only when WriteSound runs, which happens before a
 * split and at Finish. CreateNextFile must come before the first chunk, because Flush and
 * FinishFile return Other while no file is open.
 */
#include "jobs/MovieOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvid {

// Unlisted errno values become Other, and 0 becomes None.
MovieIoError MovieIoErrorOf(int err) {
    switch (err) {
    case 0: return MovieIoError::None;
    case EROFS: return MovieIoError::WriteProtected;
    case EBUSY:
    case ETXTBSY: return MovieIoError::SharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return MovieIoError::DiskFull;
    default: return MovieIoError::Other;
    }
}

namespace {

// Partial writes are resumed and EINTR is retried. A write that returns 0 makes no progress and
// sets no errno, so it is reported as DiskFull instead of looping forever.
MovieIoError WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return MovieIoErrorOf(errno);
        }
        if (w == 0) return MovieIoError::DiskFull;
        data += w;
        n -= size_t(w);
    }
    return MovieIoError::None;
}

} // namespace

CMovieOutput::CMovieOutput(std::string basePath, const MovieStreamInfo& info, const MovieOutputLimits& limits)
    : base_(std::move(basePath)), info_(info), limits_(limits),
      // Left uninitialised: only what chunks fill is ever written out, and the
      // pages of a short movie's buffer are never touched.
      buffer_(new uint8_t[limits.workBuffer]), bufferSize_(limits.workBuffer) {
    // Reserving the sound cap up front means GatherSound, which never grows past soundBuffer, does
    // not reallocate.
    gathered_.reserve(limits_.soundBuffer);
}

CMovieOutput::~CMovieOutput() { CloseFile(); }

std::string CMovieOutput::FilePath(const std::string& base, unsigned k) {
    char suffix[32];
    // %03u pads to at least three digits: k = 1 gives "_001.avi", and k = 1000 gives "_1000.avi".
    std::snprintf(suffix, sizeof suffix, "_%03u.avi", k);
    return base + suffix;
}

void CMovieOutput::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The number advances only when open succeeds, so a failed attempt retries the same name. O_TRUNC
// empties an existing file. pos_ is not reset here; it is kAviHeaderArea from construction or from
// FinishFile.
MovieIoError CMovieOutput::CreateNextFile() {
    CloseFile();
    const std::string path = FilePath(base_, fileNumber_ + 1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastErrno_ = errno;
        return MovieIoErrorOf(lastErrno_);
    }
    ++fileNumber_;
    nextPending_ = false;
    fd_ = fd;
    files_.push_back(path);
    fileBytes_ = 0;
    videoChunks_ = 0;
    largest_ = 0;
    entries_.clear();
    return MovieIoError::None;
}

MovieIoError CMovieOutput::AddChunk(const char* fourcc, std::span<const uint8_t> data) {
    if (nextPending_) {
        // The previous file was finished at a split; its successor starts with this chunk.
        const MovieIoError e = CreateNextFile();
        if (e != MovieIoError::None) return e;
    }
    // The chunk header is 8 bytes and odd payloads get one pad byte: 1001 bytes need 8 + 1001 + 1
    // = 1010.
    const size_t need = 8 + data.size() + (data.size() & 1);
    // A chunk bigger than the whole buffer can never fit, so it fails without anything written.
    if (need > bufferSize_) return MovieIoError::Other;
    if (pos_ + need > bufferSize_) {
        const MovieIoError e = Flush();
        if (e != MovieIoError::None) return e;
    }
    // Buffer byte 0 lands at file byte fileBytes_, so this is the chunk's file offset, stored in
    // the index relative to kAviMoviBase.
    const uint64_t filePos = fileBytes_ + pos_;
    const CAviIndexEntry entry = CAviIndexEntry::Make(fourcc, uint32_t(filePos - kAviMoviBase), uint32_t(data.size()));
    std::memcpy(&buffer_[pos_], fourcc, 4);
    const uint32_t size = uint32_t(data.size());
    // The size is stored little-endian.
    for (int i = 0; i < 4; ++i) buffer_[pos_ + 4 + i] = uint8_t(size >> (8 * i));
    if (!data.empty()) std::memcpy(&buffer_[pos_ + 8], data.data(), data.size());
    if (data.size() & 1) buffer_[pos_ + 8 + data.size()] = 0;   // the pad byte after an odd size
    pos_ += need;
    entries_.push_back(entry);
    return MovieIoError::None;
}

MovieIoError CMovieOutput::AddVideo(std::span<const uint8_t> jpeg) {
    const MovieIoError e = AddChunk("00dc", jpeg);
    if (e != MovieIoError::None) return e;
    // Counters move only after the chunk was placed; largest_ feeds this file's header.
    ++videoChunks_;
    ++totalVideo_;
    if (jpeg.size() > largest_) largest_ = uint32_t(jpeg.size());
    return e;
}

bool CMovieOutput::GatherSound(std::span<const uint8_t> sound) {
    // All or nothing: a frame's sound that does not fit is not added in part.
    if (gathered_.size() + sound.size() > limits_.soundBuffer) return false;
    gathered_.insert(gathered_.end(), sound.begin(), sound.end());
    return true;
}

MovieIoError CMovieOutput::WriteSound() {
    if (gathered_.empty()) return MovieIoError::None;
    const MovieIoError e = AddChunk("01wb", gathered_);
    if (e == MovieIoError::None) {
        ++totalSound_;
        totalSoundBytes_ += gathered_.size();
    }
    // Cleared even when the chunk failed, so those bytes are lost.
    gathered_.clear();
    return e;
}

MovieIoError CMovieOutput::Flush() {
    if (fd_ < 0) return MovieIoError::Other;
    // errno is cleared first so that a zero-length write, which leaves errno alone, can be told
    // apart and recorded as ENOSPC.
    errno = 0;
    const MovieIoError e = WriteAll(fd_, buffer_.get(), pos_);
    if (e != MovieIoError::None) {
        lastErrno_ = e == MovieIoError::DiskFull && errno == 0 ? ENOSPC : errno;
        return e;
    }
    fileBytes_ += pos_;
    pos_ = 0;
    return MovieIoError::None;
}

MovieIoError CMovieOutput::FlushIfFull() {
    // With the default limits the buffer goes out once it holds more than 8 MiB. After a flush
    // that leaves the file above 1 GiB, the gathered sound is written as the file's last chunk and
    // the file is finished. nextPending_ then lets the next AddChunk create the following file.
    if (pos_ <= limits_.flushMark) return MovieIoError::None;
    MovieIoError e = Flush();
    if (e != MovieIoError::None) return e;
    if (fileBytes_ > limits_.splitSize) {
        e = WriteSound();
        if (e == MovieIoError::None) e = Flush();
        if (e == MovieIoError::None) e = FinishFile();
        if (e != MovieIoError::None) return e;
        nextPending_ = true;
    }
    // At this point a file was just finished. New data starts past the header area, so the next
    // file's first flush leaves room for its header.
    if (fileBytes_ == 0) pos_ = kAviHeaderArea;
    return MovieIoError::None;
}

MovieIoError CMovieOutput::FinishFile() {
    if (fd_ < 0) return MovieIoError::Other;
    const std::vector<uint8_t> index = AviIndexChunk(entries_);
    MovieIoError e = WriteAll(fd_, index.data(), index.size());
    if (e != MovieIoError::None) return e;
    // The file's size is its data plus the index that was just appended.
    const uint64_t fileSize = fileBytes_ + index.size();
    CAviHeader header;
    // The header is built from this file's own counters, so each file describes only its own video
    // chunks.
    header.SetStreamInfo(videoChunks_, info_.rateValue, info_.secondsPerStep, info_.hasSound, kAviFrameWidth,
                         kAviFrameHeight);
    header.SetSoundFormat(info_.sound);
    header.SetLargestChunk(largest_);
    header.SetSizes(fileSize, uint32_t(index.size()));
    const std::vector<uint8_t> bytes = header.Serialise();
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite at offset 0 overwrites the reserved start of the file without moving the append
        // position. It loops on partial writes and on EINTR.
        const ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return MovieIoErrorOf(errno);
        }
        done += size_t(w);
    }
    CloseFile();
    fileBytes_ = 0;
    pos_ = kAviHeaderArea;
    return MovieIoError::None;
}

MovieIoError CMovieOutput::Finish() {
    // After a split with no sound gathered, no file is open and nothing is left to write. If sound
    // is waiting, WriteSound's AddChunk creates the next file just to hold it.
    if (nextPending_ && gathered_.empty()) return MovieIoError::None; // nothing after the last split
    MovieIoError e = WriteSound();
    if (e == MovieIoError::None) e = Flush();
    if (e == MovieIoError::None) e = FinishFile();
    return e;
}

void CMovieOutput::DeleteFiles() {
    CloseFile();
    for (const std::string& path : files_) {
        struct stat st {};
        // lstat makes a symbolic link be unlinked itself rather than followed, and directories are
        // left alone.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
}

} // namespace corvid
