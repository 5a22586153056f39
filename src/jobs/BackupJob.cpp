/*
 * Copies the chosen recordings of a card or backup folder into backup files. Run resets the job's
 * state, makes the dated folder, has Plan lay out the files in a CBackupWriter, sizes the copy
 * buffer, then opens the source read-only as a CardReader or FolderReader. CopyFile then writes
 * each planned file through WriteBackupFile: sectors come from the reader, bytes go to a
 * BackupOutput opened under a ".part" name, and the file is renamed to its final name once it is
 * closed. Any failure goes through Fail, whose CleanUp removes the partial file, the finished
 * files and a folder this run created.
 */
#include "jobs/BackupJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>

#include "card/CardDevice.h"
#include "card/CardMedium.h"
#include "card/FileBlockDevice.h"
#include "card/ScrambleTable.h"
#include "jobs/JobContext.h"
#include "platform/CardSourceResolver.h"
#include "record/TimeText.h"
#include "recording/BackupCardView.h"
#include "recording/BackupFileHeader.h"
#include "recording/BackupFileWriter.h"
#include "recording/BackupMap.h"

namespace corvid {

namespace {

// The type codes that BackupSelection::Ticked takes for the continuous, event and history lists.
constexpr uint8_t kListContinuousType = 1, kListEventType = 2, kListHistoryType = 4;

class PosixOutput : public BackupOutput {
public:
    explicit PosixOutput(int fd) : fd_(fd) {}
    ~PosixOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // Loops until every byte is written, because write may take only part of the buffer. EINTR
    // retries, and a zero-byte write counts as failure so the loop cannot spin forever.
    bool Append(std::span<const uint8_t> data) override {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // fd_ is cleared first, so a second Close or the destructor never closes the descriptor again.
    // When fsync fails, errno is set back to fsync's error after close, so the caller sees why the
    // sync failed.
    bool Close() override {
        if (fd_ < 0) return true;
        const int fd = fd_;
        fd_ = -1;
        // On the medium before the file takes its final name; a full disk that
        // the writes did not report shows here.
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
        int syncError = errno;
        const bool closed = ::close(fd) == 0;
        if (!synced) errno = syncError;
        return synced && closed;
    }

private:
    int fd_;
};

// O_EXCL makes an existing name fail with EEXIST, which sets `exists` so CopyFile moves on to the
// next counter instead of overwriting.
BackupOpenResult OpenPosixOutput(const std::string& path) {
    BackupOpenResult r;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        r.error = errno;
        r.exists = errno == EEXIST;
        return r;
    }
    r.output = std::make_unique<PosixOutput>(fd);
    return r;
}

// One generator per thread, seeded from the device and the clock; the result is 0..254.
uint8_t RandomKey() {
    static thread_local std::mt19937 gen(std::random_device{}() ^ uint32_t(std::time(nullptr)));
    return uint8_t(gen() % 255);
}

// lstat counts a dangling symlink as an existing name, so a name it occupies is skipped.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Gives a complete file its final name, never replacing a file of that name.
// False with errno set when it could not.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    // EINVAL or ENOSYS means the file system or kernel has no RENAME_NOREPLACE; any other error is
    // final.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: the name was free when it was
    // checked just before.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// stat follows links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Where the sectors of a range come from: the card read raw, or the files of a
// backup folder unscrambled with their own keys.
class BackupSourceReader {
public:
    virtual ~BackupSourceReader() = default;
    virtual bool Read(const CBackupRange& range, const BackupRangeLabel& label, uint64_t cardPosition,
                      std::span<uint8_t> out) = 0;
};

namespace {

class CardReader : public BackupSourceReader {
public:
    explicit CardReader(std::shared_ptr<BlockDevice> card) : card_(std::move(card)) {}
    // Reads raw card bytes at the card position; the range and label are not needed.
    bool Read(const CBackupRange&, const BackupRangeLabel&, uint64_t cardPosition, std::span<uint8_t> out) override {
        return card_->ReadAt(cardPosition, out) == IoStatus::Ok;
    }

private:
    std::shared_ptr<BlockDevice> card_;
};

// A backup folder: the partition table, header copies and parameter records come
// from the backup set whose header the analysis kept; a segment from the file the
// analysis found it in; history records through the maps of every set.
class FolderReader : public BackupSourceReader {
public:
    // fixed_ holds only the last set's ranges, while all_ holds every set's ranges, so history
    // records can come from any set.
    bool Init(const CRecordSource& source) {
        if (source.backupSets.empty()) return false;
        // A stretch whose file cannot be opened makes only its own reads fail.
        AddSet(fixed_, source.backupSets.back());
        for (const BackupSetInfo& set : source.backupSets) AddSet(all_, set);
        return true;
    }

    bool Read(const CBackupRange&, const BackupRangeLabel& label, uint64_t cardPosition,
              std::span<uint8_t> out) override {
        switch (label.kind) {
        case BackupRangeKind::Segment: return ReadSegment(label, cardPosition, out);
        case BackupRangeKind::History: return all_.ReadAt(cardPosition, out) == IoStatus::Ok;
        default: return fixed_.ReadAt(cardPosition, out) == IoStatus::Ok;
        }
    }

private:
    struct Source {
        std::shared_ptr<BlockDevice> file;
        uint8_t key = 0;
    };

    // A range's inclusive CardEnd becomes an exclusive end. `&& ok` comes after the call, so every
    // range is still added after one fails.
    static bool AddSet(BackupCardView& view, const BackupSetInfo& set) {
        const uint8_t key = set.map.KeyByte();
        bool ok = true;
        for (const CBackupRange& r : set.map.ranges)
            ok = view.AddStretch(r.CardStart(), r.CardEnd() + 1, r.Displacement(), key,
                                 BackupFilePath(set.path, r.FileIndex())) &&
                 ok;
        return ok;
    }

    // The segment's own file; its key from the file's plain header, or, for a
    // continuation file without one, the key of the set the analysis read it with.
    Source* Open(const BackupRangeLabel& label) {
        // Each source file is opened and its key found once, then cached by path.
        auto it = sources_.find(label.sourcePath);
        if (it != sources_.end()) return &it->second;
        FileOpenResult r = FileBlockDevice::Open(label.sourcePath, FileAccess::ReadOnly);
        if (!r.device) return nullptr;
        Source s;
        s.file = std::shared_ptr<BlockDevice>(std::move(r.device));
        uint8_t head[kBackupHeaderSize];
        CBackupFileHeader h;
        if (s.file->ReadAt(0, head) == IoStatus::Ok && ParseBackupFileHeader(head, h)) s.key = h.KeyByte();
        else s.key = kScrambleTable[label.sourceKeyIndex];
        return &sources_.emplace(label.sourcePath, std::move(s)).first->second;
    }

    bool ReadSegment(const BackupRangeLabel& label, uint64_t cardPosition, std::span<uint8_t> out) {
        Source* s = Open(label);
        if (!s) return false;
        // The displacement maps the card position into the file. A position inside the file's
        // header is refused, e.g. card 100 with displacement -50 gives 50, which is below
        // kBackupHeaderSize.
        const int64_t pos = int64_t(cardPosition) + label.sourceDisplacement;
        if (pos < int64_t(kBackupHeaderSize)) return false;
        if (s->file->ReadAt(uint64_t(pos), out) != IoStatus::Ok) return false;
        // Unscrambles in place with the file's own key, so out holds card bytes.
        ScrambleBytes(out, s->key);
        return true;
    }

    BackupCardView fixed_, all_;
    std::map<std::string, Source> sources_;
};

} // namespace

// None, Cancelled and CardRemoved give "", so no message is shown for them.
const char* BackupJobErrorText(BackupJobError error) {
    switch (error) {
    case BackupJobError::None: return "";
    case BackupJobError::WriteProtected:
        return "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
    case BackupJobError::FolderFailed: return "指定したフォルダが存在していません。";
    case BackupJobError::NothingChosen: return "記録できるデータがありません。";
    case BackupJobError::PlanFailed: return "バックアップに失敗しました。";
    case BackupJobError::SourceFailed: return "有効なドライブまたはフォルダではありません。";
    case BackupJobError::ReadFailed: return "バックアップに失敗しました。";
    case BackupJobError::WriteFailed: return "バックアップに失敗しました。";
    case BackupJobError::DiskFull: return "保存先の空き容量が不足しています。";
    case BackupJobError::Cancelled: return "";
    case BackupJobError::CardRemoved: return "";
    }
    return "";
}

std::vector<uint8_t> PickBackupKeys(size_t files, const std::function<uint8_t()>& pick) {
    std::vector<uint8_t> keys;
    keys.reserve(files);
    for (size_t k = 0; k < files; ++k) {
        // The pick hook's value is reduced modulo 255, so a test may return any byte.
        uint8_t key = uint8_t((pick ? pick() : RandomKey()) % 255);
        // Neighbours differ even at the top end: picks 7, 7 give 7, 8, and 254, 254 give 254, 0.
        if (!keys.empty() && key == keys.back()) key = uint8_t((key + 1) % 255);
        keys.push_back(key);
    }
    return keys;
}

std::string BackupFileName(const std::string& folder, TimeValue startTime, int counter) {
    std::string stamp = FormatTimePattern(startTime, "%Y%m%d_%H%M%S");
    // A time that cannot be formatted still gives a usable name.
    if (stamp.empty()) stamp = "00000000_000000";
    std::string name = folder;
    if (name.empty() || name.back() != '/') name += '/';
    name += stamp;
    // Counter 1 gives stamp + ".bak" and counter 3 gives stamp + "_3.bak".
    if (counter >= 2) name += "_" + std::to_string(counter);
    return name + ".bak";
}

CBackupJob::CBackupJob(const CRecordSource& source, BackupJobRequest request)
    : source_(source), request_(std::move(request)) {}

// Returns the 0 that Run passes back as kind 8's failure flag.
uint8_t CBackupJob::Fail(BackupJobError error) {
    error_ = error;
    CleanUp();
    return 0;
}

void CBackupJob::CleanUp() {
    // current_ still names the ".part" file when a copy stopped midway. Finished files are
    // unlinked too, so a failed run leaves none of its files.
    if (!current_.empty()) ::unlink(current_.c_str());
    current_.clear();
    for (const std::string& f : files_) ::unlink(f.c_str());
    files_.clear();
    keys_.clear();
    // Only a folder this run made is removed: a run in the same second may share it.
    if (createdFolder_ && !folder_.empty()) ::rmdir(folder_.c_str());
    createdFolder_ = false;
}

// Trailing slashes are stripped but a lone "/" is kept, so "/mnt/usb//" gives "/mnt/usb/<stamp>/"
// and "/" gives "//<stamp>/".
bool CBackupJob::MakeFolder(TimeValue now) {
    std::string base = request_.folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    folder_ = base + "/" + FormatTimePattern(now, "%Y%m%d_%H%M%S") + "/";
    // A folder that already exists, for example from a run in the same second, is reused without
    // setting createdFolder_, so CleanUp leaves it.
    if (IsDirectory(folder_)) return true;
    if (::mkdir(folder_.c_str(), 0755) == 0) {
        createdFolder_ = true;
        return true;
    }
    // Another process may make the folder between the check and mkdir; that counts as success.
    if (errno == EEXIST && IsDirectory(folder_)) return true;
    error_ = errno == EROFS ? BackupJobError::WriteProtected : BackupJobError::FolderFailed;
    return false;
}

// Works in two passes over the same chosen entries in the same order. The first pass only counts
// files so that one key per file can be picked; the second pass fills in the ranges between the
// header copies.
bool CBackupJob::Plan(CBackupWriter& writer, TimeValue now) {
    const CCardHeader& h = source_.header.header1;
    auto historySpan = [&](const CKVLogList& e) {
        return BackupHistorySpan{e.first.sector, e.last.sector, h.histStart.Get(), h.histEnd.Get(), e.startTime};
    };
    auto chosen = [&](uint8_t type, size_t i) { return request_.all || request_.selection.Ticked(type, i); };
    // Each count is capped by its vector's size, so a count larger than the list never indexes
    // past it.
    const size_t nc = std::min<size_t>(source_.continuousCount, source_.continuous.size());
    const size_t ne = std::min<size_t>(source_.eventCount, source_.event.size());
    const size_t nh = std::min<size_t>(source_.historyCount, source_.history.size());

    for (size_t i = 0; i < nc; ++i)
        if (chosen(kListContinuousType, i)) writer.PlanBackupFiles(source_.continuous.at(i));
    for (size_t i = 0; i < ne; ++i)
        if (chosen(kListEventType, i)) writer.PlanBackupFiles(source_.event.at(i));
    for (size_t i = 0; i < nh; ++i)
        if (chosen(kListHistoryType, i)) writer.PlanBackupFiles(historySpan(source_.history.at(i)));
    if (writer.FileCount() == 0) {
        error_ = BackupJobError::NothingChosen;
        return false;
    }

    // Keys are picked only after the first pass, since their number is the planned file count.
    const std::vector<uint8_t> keys = PickBackupKeys(writer.FileCount(), pickKey);
    // Header copy 1 at S and copy 2 at L, as card byte positions (a backup source
    // keeps the card's S and L in its maps).
    const uint64_t S = uint64_t{source_.header.firstHeaderSector} * kSectorSize;
    const uint64_t L = uint64_t{source_.header.lastHeaderSector} * kSectorSize;
    bool ok = writer.BeginBackupFile(source_.header.paramCount, S, now, keys);
    for (size_t i = 0; ok && i < nc; ++i)
        if (chosen(kListContinuousType, i)) ok = writer.AddSegmentRanges(source_.continuous.at(i));
    for (size_t i = 0; ok && i < ne; ++i)
        if (chosen(kListEventType, i)) ok = writer.AddSegmentRanges(source_.event.at(i));
    for (size_t i = 0; ok && i < nh; ++i)
        if (chosen(kListHistoryType, i)) ok = writer.AddHistoryRanges(historySpan(source_.history.at(i)));
    if (ok) ok = writer.FinishBackupFile(L);
    if (!ok) error_ = BackupJobError::PlanFailed;
    return ok;
}

bool CBackupJob::CopyFile(const CBackupWriter& writer, size_t k, JobContext& context) {
    const CBackupPlannedFile& f = writer.File(k);
    // The hook replaces POSIX output when set, e.g. in tests.
    const auto open = openOutput ? openOutput : OpenPosixOutput;
    BackupOpenResult out;
    std::string finalName;
    // Tries counters 1, 2, 3, … until a name is free; an open that fails for any reason other than
    // "exists" ends the copy with an error chosen from its errno.
    for (int c = 1;; ++c) {
        if (c > 100000) {
            error_ = BackupJobError::WriteFailed;
            return false;
        }
        finalName = BackupFileName(folder_, f.startTime == kNullTime ? writer.BackupTime() : f.startTime, c);
        // An existing final name is skipped even when its ".part" name is free, so a finished file
        // is never shadowed.
        if (Exists(finalName)) continue;
        const std::string temp = finalName + ".part";
        out = open(temp);
        if (out.output) {
            current_ = temp;
            break;
        }
        if (!out.exists) {
            error_ = out.error == EROFS        ? BackupJobError::WriteProtected
                     : IsDiskFull(out.error) ? BackupJobError::DiskFull
                                             : BackupJobError::WriteFailed;
            return false;
        }
    }

    uint8_t stop = kDone;
    auto keepGoing = [&] {
        stop = context.CheckCancel();
        return stop == kDone;
    };
    writeErrno_ = 0;
    auto sink = [&](std::span<const uint8_t> d) {
        // errno is cleared so a failing output that sets no errno records 0 and is reported as
        // WriteFailed, not DiskFull.
        errno = 0;
        if (!out.output->Append(d)) {
            writeErrno_ = errno;
            return false;
        }
        bytesWritten_ += d.size();
        return true;
    };
    auto read = [&](const CBackupRange& r, const BackupRangeLabel& l, uint64_t pos, std::span<uint8_t> o) {
        return reader_->Read(r, l, pos, o);
    };
    const BackupWriteResult result = WriteBackupFile(writer, k, read, sink, keepGoing, pieceBytes_);
    errno = 0;
    // Closed on every result so the descriptor is released; a close failure after clean writes
    // supplies the errno, which may reveal a full disk.
    const bool closed = out.output->Close();
    if (!closed && writeErrno_ == 0) writeErrno_ = errno;
    const BackupJobError writeError = IsDiskFull(writeErrno_) ? BackupJobError::DiskFull : BackupJobError::WriteFailed;
    switch (result) {
    case BackupWriteResult::Written:
        if (!closed) {
            error_ = writeError;
            return false;
        }
        if (!RenameNoReplace(current_, finalName)) {
            error_ = BackupJobError::WriteFailed;
            return false;
        }
        // current_ is cleared once the file is in files_, so CleanUp unlinks it through the list
        // and never twice.
        current_ = finalName;
        files_.push_back(current_);
        keys_.push_back(f.keyIndex);
        current_.clear();
        return true;
    case BackupWriteResult::Stopped:
        // The cancel check's code separates a card removal from a user cancel; the ".part" file
        // stays in current_ for CleanUp.
        error_ = stop == kCardRemoved ? BackupJobError::CardRemoved : BackupJobError::Cancelled;
        return false;
    case BackupWriteResult::ReadFailed: error_ = BackupJobError::ReadFailed; return false;
    case BackupWriteResult::WriteFailed: error_ = writeError; return false;
    case BackupWriteResult::NotReady: error_ = BackupJobError::PlanFailed; return false;
    }
    return false;
}

uint8_t CBackupJob::Run(JobContext& context) {
    // Every result is reset, so the same job object can run again.
    error_ = BackupJobError::None;
    folder_.clear();
    createdFolder_ = false;
    files_.clear();
    keys_.clear();
    current_.clear();
    bytesWritten_ = 0;
    pieceBytes_ = 0;

    TimeValue now = clock ? clock() : TimeValue(std::time(nullptr));
    if (!MakeFolder(now)) return Fail(error_);

    CBackupWriter writer;
    if (!Plan(writer, now)) return Fail(error_);

    // The copy buffer: what the largest range needs, at most one piece.
    uint64_t largest = kSectorSize;
    // Example: ranges of 64 KiB and 8 KiB give 64 KiB pieces, while a 3 MiB range is capped to
    // kBackupPieceBytes (1 MiB).
    for (size_t k = 0; k < writer.FileCount(); ++k)
        for (const CBackupRange& r : writer.File(k).ranges) largest = std::max(largest, r.Length());
    pieceBytes_ = size_t(std::min<uint64_t>(largest, kBackupPieceBytes));

    // The source, read only.
    if (source_.isCard == 1) {
        CardSourceResolver resolver;
        const CardSourceResult res = resolver.Resolve(source_.sourcePath);
        if (!res.ok) return Fail(BackupJobError::SourceFailed);
        FileOpenResult r = OpenCardMedium(res.source.devicePath, FileAccess::ReadOnly);
        if (!r.device) return Fail(BackupJobError::SourceFailed);
        reader_ = std::make_shared<CardReader>(std::shared_ptr<BlockDevice>(std::move(r.device)));
    } else {
        auto folder = std::make_shared<FolderReader>();
        if (!folder->Init(source_)) return Fail(BackupJobError::SourceFailed);
        reader_ = folder;
    }

    const size_t n = writer.FileCount();
    // Planning takes the first 10%, and each file adds 90/n. With n = 3 the bar reads 10, 40, 70,
    // 100; with n = 7 it stops at 94, because the division truncates.
    int progress = 10;
    context.Progress(progress);
    for (size_t k = 0; k < n; ++k) {
        if (!CopyFile(writer, k, context)) {
            // The reader is released before CleanUp, closing the card or source files.
            reader_.reset();
            return Fail(error_);
        }
        progress += int(90 / n);
        context.Progress(progress);
    }
    reader_.reset();
    return 1;
}

} // namespace corvid
