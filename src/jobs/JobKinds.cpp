/*
 * Holds the constant table of job kinds and turns a finished job's code into the window's last
 * notice. FinalNotice tries each entry's rules in order, and the first matching code gives the
 * notice id and its wParam, which is either a fixed number or the code itself. Export builds the
 * four conversion kinds and FormatPass the two format preparations.
 */
#include "jobs/JobKinds.h"

#include <algorithm>

namespace corvid {
namespace {

constexpr const char* kListTitle = "リスト読み込み";
constexpr const char* kCardAnalysing = "SDカード解析中・・・";
constexpr const char* kBackupAnalysing = "バックアップファイル解析中・・・";
constexpr const char* kCompleted = "完了しました";
constexpr const char* kFormatTitle = "SDカードフォーマット";
constexpr const char* kFormatMessage = "フォーマット中はSDカードの抜き差しをしないでください。";
constexpr const char* kFormatDoneLong =
    "SDカードのフォーマットが完了しました。\n\n"
    "注意：エクスプローラー等でSDカード容量を確認すると\n"
    "　　　容量が小さく見えますが故障ではありません。";
constexpr const char* kFormatDoneShort = "SDカードのフォーマットが完了しました。";

constexpr FinalNoticeRule Rule(int code, uint32_t notice, int wParam)
{
    return {code, notice, wParam};
}

constexpr JobKindInfo Kind(uint8_t kind, const char* title, const char* cardMessage,
                           const char* backupMessage, const char* doneText, bool interrupted,
                           bool flashes, std::initializer_list<FinalNoticeRule> rules)
{
    JobKindInfo info;
    info.kind = kind;
    info.title = title;
    info.cardMessage = cardMessage;
    info.backupMessage = backupMessage;
    info.doneText = doneText;
    info.interruptedByCardRemoval = interrupted;
    info.flashesTaskbar = flashes;
    // Rules are copied in the order given, which is the order FinalNotice tries them; a kind
    // carries at most three, the array's size.
    for (const FinalNoticeRule& rule : rules)
        info.rules[info.ruleCount++] = rule;
    return info;
}

// An export: success shows the completion text, anything else fails with its code.
constexpr JobKindInfo Export(uint8_t kind, const char* title, const char* message)
{
    // An export that returns 3 matches only the second rule and posts WM_JOB_FAILED with wParam 3,
    // while 0 posts WM_JOB_DONE_NOTICE, which shows the completion text.
    return Kind(kind, title, message, message, kCompleted, true, false,
                {Rule(0, WM_JOB_DONE_NOTICE, 100), Rule(kAnyCode, WM_JOB_FAILED, kTheCode)});
}

// Kinds 8 to 12 return a success flag: 1 is success, anything else a failure.
constexpr JobKindInfo FormatPass(uint8_t kind, const char* doneText)
{
    // Success posts plain WM_JOB_DONE with no completion box; the done text is stored in the view
    // so that kind 11, whose texts are null, later shows it with its WM_JOB_DONE_NOTICE.
    return Kind(kind, kFormatTitle, kFormatMessage, kFormatMessage, doneText, false, false,
                {Rule(1, WM_JOB_DONE, 100), Rule(kAnyCode, WM_JOB_FAILED, 100)});
}

// Every kind ends with an any-code rule. Data load therefore always ends with WM_JOB_DONE, and
// format analysis reports a failure only for codes 2 and 4, passing those codes on.
constexpr std::array kKinds{
    Kind(kJobListLoad, kListTitle, kCardAnalysing, kBackupAnalysing, "", true, false,
         {Rule(0, WM_JOB_DONE, 0), Rule(kAnyCode, WM_JOB_FAILED, kTheCode)}),
    Kind(kJobDataLoad, "データ読み込み", kCardAnalysing, kBackupAnalysing, "", true, false,
         {Rule(kAnyCode, WM_JOB_DONE, 0)}),
    Export(kJobStillConvert, "静止画変換", "静止画変換中・・・"),
    Export(kJobPrint, "印刷", "印刷処理中・・・"),
    Export(kJobMovieConvert, "動画変換", "動画変換中・・・"),
    Export(kJobLogConvert, "ログデータ変換", "ログデータ変換中・・・"),
    Kind(kJobBackup, "バックアップ", "バックアップ中・・・", "バックアップ中・・・", kCompleted, true,
         true, {Rule(1, WM_JOB_DONE_NOTICE, 100), Rule(kAnyCode, WM_JOB_FAILED, 100)}),
    FormatPass(kJobFormatPrepare, kFormatDoneLong),
    Kind(kJobFormatReinsert, nullptr, nullptr, nullptr, nullptr, false, false,
         {Rule(kAnyCode, WM_JOB_DONE, 10)}),
    Kind(kJobFormatWrite, nullptr, nullptr, nullptr, nullptr, false, true,
         {Rule(1, WM_JOB_DONE_NOTICE, 100), Rule(kAnyCode, WM_JOB_FAILED, 100)}),
    FormatPass(kJobFormatPrepareWhole, kFormatDoneShort),
    Kind(kJobHistorySearch, "履歴検索", "履歴検索中・・・", "履歴検索中・・・", kCompleted, true, false,
         {Rule(0, WM_JOB_DONE, 100), Rule(1, WM_JOB_DONE, 100), Rule(kAnyCode, WM_JOB_FAILED, 2)}),
    Kind(kJobFormatAnalyse, kFormatTitle, kCardAnalysing, kCardAnalysing, "", true, false,
         {Rule(2, WM_JOB_FAILED, 2), Rule(4, WM_JOB_FAILED, 4), Rule(kAnyCode, WM_JOB_DONE, 0)}),
};

} // namespace

std::span<const JobKindInfo> JobKinds()
{
    return kKinds;
}

const JobKindInfo* FindJobKind(uint8_t kind)
{
    auto it = std::find_if(kKinds.begin(), kKinds.end(),
                           [kind](const JobKindInfo& info) { return info.kind == kind; });
    // Kinds are found by value, not by index, because the numbers have gaps: 3 and 14 to 18 have
    // no entry and give null.
    return it == kKinds.end() ? nullptr : &*it;
}

Message FinalNotice(const JobKindInfo& info, uint8_t code)
{
    for (const FinalNoticeRule& rule : info.Rules()) {
        if (rule.code != kAnyCode && rule.code != code)
            continue;
        // kTheCode and kAnyCode are both -1, read here as a wParam and above as a code; a history
        // search returning 7 posts WM_JOB_FAILED with a fixed 2.
        uint64_t wParam = rule.wParam == kTheCode ? code : static_cast<uint64_t>(rule.wParam);
        return {rule.notice, wParam, 0};
    }
    // Every kind ends its rules with an any-code line; a kind without rules fails plainly.
    return {WM_JOB_FAILED, 100, 0};
}

} // namespace corvid
