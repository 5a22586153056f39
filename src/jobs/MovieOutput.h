// The files of one movie conversion: chunks are assembled in a work buffer, appended
// to the current file when the buffer passes its flush mark, and each file gets its
// index and its header (rewritten in place) when it is finished. A file that grows
// past the split size is finished and the next one begun: base + "_%03d.avi".
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jobs/AviHeader.h"

namespace corvid {

// Why a file operation failed.
enum class MovieIoError : uint8_t {
    None,
    WriteProtected, // EROFS
    SharingViolation, // EBUSY, ETXTBSY
    DiskFull,       // ENOSPC, EDQUOT, EFBIG
    Other,
};

struct MovieOutputLimits {
    size_t workBuffer = 0x8000000;       // 128 MiB
    // Flush when the write position passes this: small enough that a full disk
    // shows within a second or two of converting, not after 120 MiB of pictures.
    size_t flushMark = 0x800000;
    uint64_t splitSize = 0x40000000;     // a file is finished past this many bytes
    size_t soundBuffer = 0xF00000;       // 15 MiB of gathered sound
};

// The values every file's header is made from.
struct MovieStreamInfo {
    uint32_t rateValue = 1;
    uint16_t secondsPerStep = 1;
    bool hasSound = false;
    AviSoundFormat sound;
};

class CMovieOutput {
public:
    CMovieOutput(std::string basePath, const MovieStreamInfo& info, const MovieOutputLimits& limits = {});
    ~CMovieOutput();
    CMovieOutput(const CMovieOutput&) = delete;
    CMovieOutput& operator=(const CMovieOutput&) = delete;

    // File k's path: base + "_%03d.avi".
    static std::string FilePath(const std::string& base, unsigned k);

    // Creates the next file (empty) and remembers it.
    MovieIoError CreateNextFile();

    // Appends one video chunk ("00dc") with a pad byte after an odd size. Chunks that
    // would overflow the work buffer flush it first.
    MovieIoError AddVideo(std::span<const uint8_t> jpeg);
    // Adds a frame's sound to the gathered bytes; false when the sound buffer is full
    // (the bytes are dropped).
    bool GatherSound(std::span<const uint8_t> sound);
    size_t GatheredSound() const { return gathered_.size(); }
    // Writes the gathered bytes as one sound chunk ("01wb", their true size) and
    // empties them. Nothing when none are gathered.
    MovieIoError WriteSound();

    // The per-frame flush rule: past the flush mark the buffer goes to the file; a
    // file grown past the split size gets the gathered sound as its last chunk and is
    // finished; the next file is created with the next chunk (so no file is empty).
    MovieIoError FlushIfFull();
    // The end: the gathered sound, the buffer, the index and the header of the
    // current file.
    MovieIoError Finish();

    // Deletes every remembered file that exists and is not a directory.
    void DeleteFiles();

    const std::vector<std::string>& Files() const { return files_; }
    // Counters of the current file.
    uint32_t VideoChunks() const { return videoChunks_; }
    uint32_t LargestChunk() const { return largest_; }
    size_t WritePosition() const { return pos_; }
    // Totals over all files.
    uint32_t TotalVideoChunks() const { return totalVideo_; }
    uint32_t TotalSoundChunks() const { return totalSound_; }
    uint64_t TotalSoundBytes() const { return totalSoundBytes_; }
    uint64_t FileBytes() const { return fileBytes_; }
    // errno of the last failed create or write (0 when none).
    int LastError() const { return lastErrno_; }

private:
    MovieIoError AddChunk(const char* fourcc, std::span<const uint8_t> data);
    MovieIoError Flush();
    MovieIoError FinishFile();
    void CloseFile();

    std::string base_;
    MovieStreamInfo info_;
    MovieOutputLimits limits_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t bufferSize_ = 0;
    std::vector<uint8_t> gathered_;
    size_t pos_ = kAviHeaderArea;
    uint64_t fileBytes_ = 0;   // bytes already appended to the current file
    int fd_ = -1;
    unsigned fileNumber_ = 0;
    bool nextPending_ = false;   // a file was finished at a split; the next is made on demand
    std::vector<std::string> files_;
    std::vector<CAviIndexEntry> entries_;
    uint32_t videoChunks_ = 0;
    uint32_t largest_ = 0;
    uint32_t totalVideo_ = 0;
    uint32_t totalSound_ = 0;
    uint64_t totalSoundBytes_ = 0;
    int lastErrno_ = 0;
};

MovieIoError MovieIoErrorOf(int err);

} // namespace corvid
