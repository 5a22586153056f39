// Preparing a card for the recorder. A quick format rewrites only the header and
// parameter records of a card that already has the recorder's layout; a full
// format writes a new partition table and FAT16 volume, has the system pick up
// the new partitions, then writes the header and parameter records at both ends
// of partition 2 and zero-fills the data area between them.
//
// The flow runs as progress jobs: kind 9 (FormatPrepare), 10 (WaitForReinsert),
// 11 (FormatWrite) and 19 (the card reading before the header changes). The
// caller's job host runs them; messages and questions go through IUserPrompt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "card/CardDevice.h"
#include "card/DiskControl.h"
#include "card/WriteSafety.h"
#include "jobs/Job.h"
#include "platform/Messages.h"
#include "recording/CardHeaderState.h"
#include "recording/RecordedData.h"
#include "tools/UserPrompt.h"

namespace corvid {

inline constexpr uint8_t kFormatQuick = 1;
inline constexpr uint8_t kFormatFull = 2;

// cardState values.
inline constexpr uint8_t kCardNoFormat = 0;   // no usable recorder format
inline constexpr uint8_t kCardSupported = 1;  // a recorder format of a supported model
inline constexpr uint8_t kCardTakenOver = 3;  // layout taken over from the card's analysis

// Smallest card the recorder takes: 6 GiB.
inline constexpr uint64_t kMinCardBytes = 6442450944ull;
// Data sectors zeroed per step of a full format (10 MiB).
inline constexpr uint32_t kZeroChunkSectors = 20480;

inline constexpr const char* kFormatCaption = "SDカードフォーマット";
inline constexpr const char* kMsgWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
inline constexpr const char* kMsgCapacity = "容量が非対応のカードです。";
inline constexpr const char* kMsgFormatIncomplete =
    "SDカードのフォーマットが完了していません。\n最初からやり直してください。";

// Where the format's title updates go: the main window's title and the progress
// window's caption.
class IFormatTitleTarget {
public:
    virtual ~IFormatTitleTarget() = default;
    virtual void SetMainTitle(const std::string& title) = 0;
    virtual void SetProgressTitle(const std::string& title) = 0;
};

// "Corvid Mono [フォーマット中(n%)]" and "フォーマット中(n%)".
std::string FormatMainTitle(int percent);
std::string FormatProgressTitle(int percent);

class CFormatter : public IJob {
public:
    // Runs the formatter as a job of the given kind under a progress window and
    // returns the modal result (1 done).
    using JobHost = std::function<int(IJob& job, uint8_t kind)>;

    CFormatter(std::string source, uint32_t modelCode);

    // Where the system's tables live (fixture trees in tests).
    SystemRoots roots;
    IUserPrompt* prompt = nullptr;          // messages; required
    IFormatTitleTarget* titles = nullptr;   // optional
    IDiskControl* disk = nullptr;           // required for disks; image files need none
    // Posted WM_FORMAT_STARTED (optional).
    IMessageTarget* mainWindow = nullptr;

    uint8_t formatKind = kFormatQuick;
    bool keepSettings = false;

    // Dialog start: reads the card. The header and parameter records become the
    // formatter's copy; cardState 1 for a card of model 20 or 30. Quick format
    // (and keeping the settings) is offered when cardState and the model's support
    // agree.
    void ReadCard();
    // Opened from the record settings dialog: the dialog's records with its
    // settings applied (cardState 1).
    void UseRecords(const CardHeaderState& state);
    bool QuickOffered() const { return quickOffered_; }

    // The two questions before a format; false when the user declined.
    bool Confirm();

    // Runs the format after the questions: 1 formatted, 2 failed or cancelled (the
    // failure message has been shown).
    uint8_t Format(const JobHost& host);

    // IJob: kinds 9, 10, 11 return 1 for success; kind 19 returns 0.
    uint8_t Run(JobContext& context) override;

    bool FormatPrepare(JobContext& context);
    bool WaitForReinsert(JobContext& context);
    bool FormatWrite(JobContext& context);
    uint8_t AnalyseCard(JobContext& context);

    uint8_t CardState() const { return cardState_; }
    // The last Format was refused before anything was written (safety rules, or a
    // quick format the card does not allow).
    bool Refused() const { return refused_; }
    // Pass numbers found by the last card reading (kind 19).
    const PassNumbers& Passes() const { return passes_; }
    bool ModelSupported() const { return modelSupported_; }
    const CardHeaderState& Records() const { return state_; }

protected:
    // Opens the card for writing (the safety rules are checked before). Tests
    // override it to use memory media.
    virtual bool OpenCard(CCardDevice& device);
    // Opens the card for reading (the card reading and the analysis).
    virtual bool OpenCardForRead(CCardDevice& device);
    // The safety rules of the target (WriteSafety.h).
    virtual WriteSafetyResult CheckSafety();

private:
    void Tell(const std::string& text);
    bool IsDisk() const;
    bool Unmount();
    // The header's new settings, parameter records and areas before the write.
    void PrepareRecords(const JobHost& host);
    bool RunAnalysis(const JobHost& host);
    // Writes the header and the parameter records at S and L of partition 2.
    uint8_t WriteRecords(CCardDevice& device, uint32_t start, uint32_t last);
    bool ZeroFill(CCardDevice& device, JobContext& context, uint64_t first, uint64_t end);

    std::string source_;
    uint32_t modelCode_;
    bool modelSupported_;
    uint8_t cardState_ = kCardNoFormat;
    bool quickOffered_ = false;
    bool analysisDone_ = false;
    bool refused_ = false;
    PassNumbers passes_;
    uint8_t paramRecords_ = 1; // N of the dialog, at least 1
    CardHeaderState state_;
    WriteSafetyResult safety_;
};

} // namespace corvid
