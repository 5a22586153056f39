/*
 * Checks the static job-kind table and the progress-view text rules. FindJobKind looks up an entry
 * by kind number, and FinalNotice turns a job's return code into the message the window receives
 * at the end. SetupTexts fills a JobProgressView from an entry, and ApplyStartRules adjusts it for
 * the pass about to run. The first test pins each message constant to a fixed number.
 */
#include "jobs/JobKinds.h"
#include "jobs/JobProgressView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvid;

TEST(Messages, NumbersAreTheViewersOwn)
{
    const std::pair<uint32_t, uint32_t> numbers[] = {
        {WM_POSITION_SLIDER, 0x501}, {WM_VOLUME_SLIDER, 0x502},  {WM_JOB_CANCEL, 0x504},
        {WM_JOB_PROGRESS, 0x600},    {WM_JOB_DONE, 0x601},       {WM_JOB_FAILED, 0x602},
        {WM_JOB_DONE_NOTICE, 0x603}, {WM_JOB_STEP, 0x604},       {WM_INDEX_SEGMENT, 0x702},
        {WM_INDEX_DONE, 0x703},      {WM_SOUND_PLAYED, 0x801},   {WM_SHELL_MEDIA, 0x901},
        {WM_CARD_REMOVED, 0x902},    {WM_FORMAT_STARTED, 0x903},
    };
    // A mismatch reports both numbers, the constant's and the expected one.
    for (auto [constant, value] : numbers)
        EXPECT_EQ(constant, value);
}

struct FinalCase {
    uint8_t kind;
    uint8_t code;
    uint32_t notice;
    uint64_t wParam;
};

TEST(JobKinds, CodeBecomesTheKindsFinalNotice)
{
    const uint32_t D = WM_JOB_DONE, N = WM_JOB_DONE_NOTICE, F = WM_JOB_FAILED;
    // Worked reading of the table: kind 13 with code 4 gives WM_JOB_FAILED carrying 2, not 4. Kind
    // 8 treats 1 as success (done notice, 100) and sends 100 in place of the code on any failure.
    // Kind 10 gives WM_JOB_DONE with 10 whatever the code.
    const FinalCase cases[] = {
        // list load: done only on 0, any other code fails with itself
        {1, 0, D, 0}, {1, 1, F, 1}, {1, 2, F, 2}, {1, 4, F, 4}, {1, 8, F, 8},
        // data load: always done
        {2, 0, D, 0}, {2, 1, D, 0}, {2, 2, D, 0}, {2, 4, D, 0},
        // exports: completion text on 0, else the code
        {4, 0, N, 100}, {4, 1, F, 1}, {4, 2, F, 2}, {4, 4, F, 4},
        {5, 0, N, 100}, {5, 1, F, 1}, {6, 0, N, 100}, {6, 4, F, 4},
        {7, 0, N, 100}, {7, 2, F, 2},
        // backup and format passes return a success flag
        {8, 1, N, 100}, {8, 0, F, 100}, {8, 4, F, 100},
        {9, 1, D, 100}, {9, 0, F, 100}, {9, 2, F, 100},
        {10, 1, D, 10}, {10, 0, D, 10},
        {11, 1, N, 100}, {11, 0, F, 100}, {11, 2, F, 100},
        {12, 1, D, 100}, {12, 0, F, 100},
        // history search: 0 and 1 are both done, the rest a cancel
        {13, 0, D, 100}, {13, 1, D, 100}, {13, 2, F, 2}, {13, 4, F, 2},
        // analysis before a format that keeps the settings
        {19, 2, F, 2}, {19, 4, F, 4}, {19, 0, D, 0}, {19, 1, D, 0}, {19, 8, D, 0},
    };
    for (const FinalCase& c : cases) {
        const JobKindInfo* info = FindJobKind(c.kind);
        ASSERT_NE(info, nullptr) << int(c.kind);
        // Message equality covers id, wParam and the third field, which every case expects to be
        // 0.
        EXPECT_EQ(FinalNotice(*info, c.code), (Message{c.notice, c.wParam, 0}))
            << "kind " << int(c.kind) << " code " << int(c.code);
    }
}

TEST(JobKinds, OnlyTheListedKindsExist)
{
    std::vector<int> kinds;
    for (const JobKindInfo& info : JobKinds())
        kinds.push_back(info.kind);
    // Vector equality is ordered, so this also requires the table to list kinds in ascending
    // order, with gaps at 3 and 14 to 18.
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19}));
    // Probes below the range, inside both gaps and above it, up to 255, must all find nothing.
    for (uint8_t none : {0, 3, 14, 18, 20, 255})
        EXPECT_EQ(FindJobKind(none), nullptr) << int(none);
}

TEST(JobKinds, FormatsIgnoreCardRemovalAndBackupAndFormatWriteFlash)
{
    for (const JobKindInfo& info : JobKinds()) {
        // Kinds 9 to 12 are the format passes: for example kind 8 and kind 13 are interrupted by a
        // removal, kind 10 is not. Only kinds 8 and 11 flash the taskbar.
        EXPECT_EQ(info.interruptedByCardRemoval, info.kind < 9 || info.kind > 12) << int(info.kind);
        EXPECT_EQ(info.flashesTaskbar, info.kind == 8 || info.kind == 11) << int(info.kind);
    }
}

struct TextCase {
    uint8_t kind;
    bool fromCard;
    std::string title, message, doneText;
};

TEST(JobKinds, SetupGivesTheKindsTexts)
{
    const std::string card = "SDカード解析中・・・";
    const std::string backup = "バックアップファイル解析中・・・";
    const std::string completed = "完了しました";
    const std::string format = "フォーマット中はSDカードの抜き差しをしないでください。";
    const std::string longDone = "SDカードのフォーマットが完了しました。\n\n注意：エクスプローラー等でSDカード容量を確認すると\n"
                                 "\u3000\u3000\u3000容量が小さく見えますが故障ではありません。";
    const TextCase cases[] = {
        {1, true, "リスト読み込み", card, ""},
        {1, false, "リスト読み込み", backup, ""},
        {2, true, "データ読み込み", card, ""},
        {2, false, "データ読み込み", backup, ""},
        {4, true, "静止画変換", "静止画変換中・・・", completed},
        {5, true, "印刷", "印刷処理中・・・", completed},
        {6, true, "動画変換", "動画変換中・・・", completed},
        {7, false, "ログデータ変換", "ログデータ変換中・・・", completed},
        {8, true, "バックアップ", "バックアップ中・・・", completed},
        {9, true, "SDカードフォーマット", format, longDone},
        {12, true, "SDカードフォーマット", format, "SDカードのフォーマットが完了しました。"},
        {13, true, "履歴検索", "履歴検索中・・・", completed},
        {19, true, "SDカードフォーマット", card, ""},
        // kinds 10 and 11 keep what the window holds
        {10, true, "before", "before", "before"},
        {11, false, "before", "before", "before"},
    };
    for (const TextCase& c : cases) {
        JobProgressView view;
        // Seeding every text with "before" shows which fields SetupTexts overwrites: kinds 10 and
        // 11 leave all three, and the loads set doneText to an empty string.
        view.title = view.message = view.doneText = "before";
        // The result is dereferenced unchecked; every kind used here is in the list the previous
        // test pins.
        SetupTexts(view, *FindJobKind(c.kind), c.fromCard);
        EXPECT_EQ(view.title, c.title) << int(c.kind);
        EXPECT_EQ(view.message, c.message) << int(c.kind);
        EXPECT_EQ(view.doneText, c.doneText) << int(c.kind);
    }
}

TEST(JobProgressView, FullFormatStepsThroughItsThreeRuns)
{
    JobProgressView view;
    SetupTexts(view, *FindJobKind(9), true);

    // Pass 9 shows the first step line with the bar visible.
    ApplyStartRules(view, 9);
    EXPECT_EQ(view.caption, "フォーマット中");
    EXPECT_EQ(view.stepText, "ステップ 1/2");
    EXPECT_TRUE(view.barVisible);

    // Pass 10 replaces the message with the reinsert request, blanks the step text to a space,
    // disables the step line and hides the bar.
    ApplyStartRules(view, 10);
    EXPECT_EQ(view.caption, "SDカードフォーマット");
    EXPECT_EQ(view.message, "SDカードを一旦抜き、再度挿入してください。");
    EXPECT_EQ(view.stepText, " ");
    EXPECT_FALSE(view.stepLineEnabled);
    EXPECT_FALSE(view.barVisible);

    // Pass 11 restores the format message and the bar; the title set up for kind 9 is untouched by
    // all three passes.
    ApplyStartRules(view, 11);
    EXPECT_EQ(view.caption, "フォーマット中");
    EXPECT_EQ(view.message, "フォーマット中はSDカードの抜き差しをしないでください。");
    EXPECT_EQ(view.stepText, "ステップ 2/2");
    EXPECT_TRUE(view.stepLineEnabled);
    EXPECT_TRUE(view.barVisible);
    EXPECT_EQ(view.title, "SDカードフォーマット");
}

TEST(JobProgressView, QuickFormatAndOtherKindsShowNoStepLine)
{
    JobProgressView quick;
    SetupTexts(quick, *FindJobKind(9), true);
    // Pass 11 run straight after SetupTexts, without passes 9 and 10 on the same view, gives an
    // empty step text, unlike the full-format sequence above.
    ApplyStartRules(quick, 11);
    EXPECT_EQ(quick.stepText, "");

    JobProgressView backup;
    // A leftover step text shows that kind 8's setup and start clear it and disable the step line.
    backup.stepText = "ステップ 1/2";
    SetupTexts(backup, *FindJobKind(8), true);
    ApplyStartRules(backup, 8);
    EXPECT_EQ(backup.stepText, "");
    EXPECT_FALSE(backup.stepLineEnabled);
    EXPECT_EQ(backup.caption, "バックアップ");
}
