// The kinds of job the progress window runs: their texts, whether a card removal
// interrupts them, and how the code a job returns becomes its final notice.
#pragma once

#include "platform/Messages.h"

#include <array>
#include <cstdint>
#include <span>

namespace corvid {

inline constexpr uint8_t kJobListLoad = 1;
inline constexpr uint8_t kJobDataLoad = 2;
inline constexpr uint8_t kJobStillConvert = 4;
inline constexpr uint8_t kJobPrint = 5;
inline constexpr uint8_t kJobMovieConvert = 6;
inline constexpr uint8_t kJobLogConvert = 7;
inline constexpr uint8_t kJobBackup = 8;
inline constexpr uint8_t kJobFormatPrepare = 9;
inline constexpr uint8_t kJobFormatReinsert = 10;
inline constexpr uint8_t kJobFormatWrite = 11;
inline constexpr uint8_t kJobFormatPrepareWhole = 12;
inline constexpr uint8_t kJobHistorySearch = 13;
inline constexpr uint8_t kJobFormatAnalyse = 19;

inline constexpr int kAnyCode = -1; // FinalNoticeRule::code matching every code
inline constexpr int kTheCode = -1; // FinalNoticeRule::wParam carrying the job's code

// One line of a kind's final-notice mapping; a kind's rules are tried in order and
// the first whose code matches gives the notice.
struct FinalNoticeRule {
    int code = kAnyCode;
    uint32_t notice = 0; // WM_JOB_DONE, WM_JOB_DONE_NOTICE or WM_JOB_FAILED
    int wParam = 0;      // or kTheCode
};

struct JobKindInfo {
    uint8_t kind = 0;
    // Texts a set-up gives the window. Null: the set-up leaves the window's text as it
    // is (kinds 10 and 11 run on the window set up for kind 9 or 12); "": none.
    const char* title = nullptr;
    const char* cardMessage = nullptr;   // when a card is read
    const char* backupMessage = nullptr; // when a backup folder is read
    const char* doneText = nullptr;
    // False for the format kinds: a format is never interrupted by a card removal.
    bool interruptedByCardRemoval = true;
    // The main window's taskbar button flashes once the final notice is out.
    bool flashesTaskbar = false;
    std::array<FinalNoticeRule, 3> rules{};
    uint8_t ruleCount = 0;

    std::span<const FinalNoticeRule> Rules() const { return {rules.data(), ruleCount}; }
};

// Every kind, in kind order.
std::span<const JobKindInfo> JobKinds();

// The kind's entry, or null for a number that is no kind (no worker is started).
const JobKindInfo* FindJobKind(uint8_t kind);

// The notice a worker of this kind posts last, given the code its job returned.
Message FinalNotice(const JobKindInfo& info, uint8_t code);

} // namespace corvid
