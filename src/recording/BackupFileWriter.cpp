/*
 * Streams one planned backup file to a sink in two phases. The front is built in one buffer and
 * sent at once: the plain header, the map, and the copies of sector 0, header copy 1 and its
 * parameter records. Every later range is then read from the source in pieces of at most
 * pieceBytes, scrambled and appended in map order. WriteBackupFileToPath wraps this with a POSIX
 * file that is removed unless the result is Written, and CardRangeReader supplies source bytes
 * straight from a block device.
 */
#include "recording/BackupFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "card/CardDevice.h"
#include "card/ScrambleTable.h"
#include "recording/BackupFileHeader.h"

namespace corvid {

namespace {

class PosixFile {
public:
    ~PosixFile() { Close(); }
    bool Create(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    bool Append(std::span<const uint8_t> data) {
        // Loops because write may store fewer bytes than asked; EINTR is retried and any other
        // error fails.
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool Close() {
        // Safe to call twice, because the first close sets fd_ to -1.
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_ = -1;
};

} // namespace

BackupWriteResult WriteBackupFile(const CBackupWriter& writer, size_t file, const BackupRangeReader& read,
                                  const BackupSink& sink, const BackupKeepGoing& keepGoing,
                                  size_t pieceBytes) {
    if (!writer.Finished() || file >= writer.FileCount() || !read || !sink)
        return BackupWriteResult::NotReady;
    const CBackupPlannedFile& f = writer.File(file);
    const uint8_t key = kScrambleTable[f.keyIndex];
    // With 2 parameter records, front is 4, and at least 5 ranges are required so that something
    // follows the front.
    const size_t front = 2 + writer.ParamCount();  // sector 0, header copy 1, its parameter records
    if (f.ranges.size() < front + 1) return BackupWriteResult::NotReady;
    // Rounds down to whole sectors with a floor of one sector: 5000 becomes 4608, and 100 becomes
    // 512.
    pieceBytes = std::max<size_t>(kSectorSize, pieceBytes - pieceBytes % kSectorSize);

    // Header, map and the leading fixed sectors in one buffer.
    const uint64_t frontEnd = f.ranges[front - 1].FilePosition() + kSectorSize;
    // frontEnd is the end of the last front sector copy, so the header, the map and every front
    // copy fit in this buffer.
    std::vector<uint8_t> buf(static_cast<size_t>(frontEnd), 0);
    if (writer.WriteBackupHeader(buf, file) != kBackupHeaderSize) return BackupWriteResult::NotReady;
    if (writer.WriteBackupMap(buf, kBackupHeaderSize, file) == 0) return BackupWriteResult::NotReady;
    for (size_t i = 0; i < front; ++i) {
        const CBackupRange& r = f.ranges[i];
        std::span<uint8_t> out(buf.data() + r.FilePosition(), kSectorSize);
        if (!read(r, f.labels[i], r.CardStart(), out)) return BackupWriteResult::ReadFailed;
    }
    // Only the 48-byte header stays plain; scrambling starts right after it.
    ScrambleBytes(std::span<uint8_t>(buf).subspan(kBackupHeaderSize), key);
    if (!sink(buf)) return BackupWriteResult::WriteFailed;
    if (keepGoing && !keepGoing()) return BackupWriteResult::Stopped;

    // Recording ranges, then the mirror parameter records and header copy 2.
    uint64_t position = frontEnd;
    // One buffer is reused for every later piece, and it is never larger than the file length.
    buf.assign(static_cast<size_t>(std::min<uint64_t>(pieceBytes, f.fileLength)), 0);
    for (size_t i = front; i < f.ranges.size(); ++i) {
        const CBackupRange& r = f.ranges[i];
        // The sink only appends, so each range must start exactly where the previous one ended.
        if (r.FilePosition() != position) return BackupWriteResult::NotReady;
        for (uint64_t done = 0; done < r.Length();) {
            if (keepGoing && !keepGoing()) return BackupWriteResult::Stopped;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), r.Length() - done));
            std::span<uint8_t> piece(buf.data(), n);
            if (!read(r, f.labels[i], r.CardStart() + done, piece)) return BackupWriteResult::ReadFailed;
            ScrambleBytes(piece, key);
            if (!sink(piece)) return BackupWriteResult::WriteFailed;
            done += n;
        }
        position += r.Length();
    }
    // A total that differs from the planned length is reported as NotReady.
    return position == f.fileLength ? BackupWriteResult::Written : BackupWriteResult::NotReady;
}

BackupWriteResult WriteBackupFileToPath(const CBackupWriter& writer, size_t file,
                                        const BackupRangeReader& read, const std::string& path,
                                        const BackupKeepGoing& keepGoing, size_t pieceBytes) {
    if (!writer.Finished() || file >= writer.FileCount()) return BackupWriteResult::NotReady;
    PosixFile out;
    if (!out.Create(path)) return BackupWriteResult::WriteFailed;
    BackupWriteResult result = WriteBackupFile(
        writer, file, read, [&](std::span<const uint8_t> d) { return out.Append(d); }, keepGoing,
        pieceBytes);
    // A close error turns an otherwise successful write into WriteFailed.
    if (!out.Close() && result == BackupWriteResult::Written) result = BackupWriteResult::WriteFailed;
    // Incomplete files are unlinked whatever the reason, including Stopped.
    if (result != BackupWriteResult::Written) ::unlink(path.c_str());
    return result;
}

BackupRangeReader CardRangeReader(BlockDevice& card) {
    // Captures card by reference, so the device must outlive the returned reader; the range and
    // label arguments are ignored.
    return [&card](const CBackupRange&, const BackupRangeLabel&, uint64_t cardPosition,
                   std::span<uint8_t> out) { return card.ReadAt(cardPosition, out) == IoStatus::Ok; };
}

} // namespace corvid
