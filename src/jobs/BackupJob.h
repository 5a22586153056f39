// The backup job (progress kind 8): copies the chosen recordings of the open card
// or backup folder into a new folder named after the current local time, one
// backup file per planned part. The card is only read. A run that stops early
// (cancel, card removal, a failed read or write) leaves nothing of its own behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jobs/BackupChecks.h"
#include "jobs/Job.h"
#include "record/TimeValue.h"
#include "recording/BackupWriter.h"
#include "recording/RecordSource.h"

namespace corvid {

// Pieces of the copy may be up to 192 MiB; this system reads and writes 1 MiB
// at a time, which keeps the buffer in the caches and the page-cache writeback
// steady (several times faster here than pieces of tens of MiB).
inline constexpr size_t kBackupCopyBufferBytes = 0xC000000;  // 192 MiB, the upper bound
inline constexpr size_t kBackupPieceBytes = size_t{1} << 20;
static_assert(kBackupPieceBytes <= kBackupCopyBufferBytes);

// Why a run failed (kNone after a success).
enum class BackupJobError : uint8_t {
    None = 0,
    WriteProtected,   // the destination medium is read-only
    FolderFailed,     // the dated folder could not be made
    NothingChosen,    // no recording to copy
    PlanFailed,       // the recordings did not make a consistent plan
    SourceFailed,     // the card or a source backup file could not be opened
    ReadFailed,       // reading the source failed
    WriteFailed,      // creating or writing a backup file failed
    DiskFull,         // the destination has no room left
    Cancelled,        // WM_JOB_CANCEL
    CardRemoved,      // WM_CARD_REMOVED
};

// The message shown for a failure ("" where none is shown: cancel and card removal).
const char* BackupJobErrorText(BackupJobError error);

// One file being written.
class BackupOutput {
public:
    virtual ~BackupOutput() = default;
    virtual bool Append(std::span<const uint8_t> data) = 0;
    // Flushes and closes; false when the data did not all reach the file.
    virtual bool Close() = 0;
};

struct BackupOpenResult {
    std::unique_ptr<BackupOutput> output;  // null on failure
    bool exists = false;                   // the name is taken (try the next one)
    int error = 0;                         // errno of the failure
};

struct BackupJobRequest {
    std::string folder;           // destination chosen in the dialog
    bool all = false;             // every recording of the three lists
    BackupSelection selection;    // when `all` is clear: the ticked entries
};

class BackupSourceReader;

class CBackupJob : public IJob {
public:
    CBackupJob(const CRecordSource& source, BackupJobRequest request);

    // 1 when every file was written, 0 otherwise (kind 8's success flag).
    uint8_t Run(JobContext& context) override;

    // ---- Hooks (tests) ----
    // The current local time (default: the system clock).
    std::function<TimeValue()> clock;
    // A key index 0..254 for the next file (default: a random one).
    std::function<uint8_t()> pickKey;
    // Creates a new file exclusively (default: a POSIX file, mode 0644). Each file
    // is written under a temporary name (its final name + ".part") and renamed to
    // its final name once complete, so a run that is killed never leaves a partial
    // file under a name that the listing reads.
    std::function<BackupOpenResult(const std::string& path)> openOutput;

    // ---- Results, read after the run ----
    BackupJobError Error() const { return error_; }
    // The dated folder ("" before it was chosen).
    const std::string& Folder() const { return folder_; }
    // Paths of the files this run wrote, in plan order (emptied by a clean-up).
    const std::vector<std::string>& Files() const { return files_; }
    // Key index of every file written.
    const std::vector<uint8_t>& KeyIndices() const { return keys_; }
    // The copy buffer size used: the largest range of the run, at most kBackupPieceBytes.
    size_t PieceBytes() const { return pieceBytes_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
    bool MakeFolder(TimeValue now);
    bool Plan(CBackupWriter& writer, TimeValue now);
    bool CopyFile(const CBackupWriter& writer, size_t k, JobContext& context);
    void CleanUp();
    uint8_t Fail(BackupJobError error);

    const CRecordSource& source_;
    BackupJobRequest request_;
    BackupJobError error_ = BackupJobError::None;
    std::string folder_;
    bool createdFolder_ = false;
    std::vector<std::string> files_;
    int writeErrno_ = 0;          // errno of the last refused write
    std::vector<uint8_t> keys_;
    std::string current_;  // the file being written ("" when none)
    size_t pieceBytes_ = 0;
    uint64_t bytesWritten_ = 0;

    std::shared_ptr<BackupSourceReader> reader_;
};

// Key indices 0..254 for `files` files of one run, one from `pick` each (reduced
// modulo 255); a key equal to the previous file's moves on by one, so neighbouring
// files never share a key.
std::vector<uint8_t> PickBackupKeys(size_t files, const std::function<uint8_t()>& pick);

// The name of an output file in `folder`: the time "%Y%m%d_%H%M%S.bak", or with
// "_c" (c = counter) before ".bak" for c >= 2.
std::string BackupFileName(const std::string& folder, TimeValue startTime, int counter);

} // namespace corvid
