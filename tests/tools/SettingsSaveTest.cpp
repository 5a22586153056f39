// The save sequence with a scripted user: every check, every question and its
// answers, the writes and their failures, and the config files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>


#include "tools/ConfigSave.h"
#include "tools/SettingsFixture.h"

namespace corvid {
namespace {

using settings_test::ScriptedHost;
using settings_test::ScriptedPrompt;
using settings_test::SettingsCard;
namespace id = settings_id;
namespace tx = settings_text;
namespace fs = std::filesystem;
// Short names for the scripted answers used in the cases below.
constexpr PromptAnswer Yes = PromptAnswer::Yes, No = PromptAnswer::No, Cancel = PromptAnswer::Cancel;

// Reads the file as raw bytes, so the exact content, line endings included, can be compared.
std::string ReadWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One dialog session: a fresh card, logic loaded from its first header copy, and a scripted user
// and host that start with empty scripts.
struct Session {
    SettingsCard card;
    CConfigLogic logic;
    ScriptedPrompt prompt;
    ScriptedHost host;

    // `recorded` sets `hasRecordedData`, which decides whether the deletion question can come up.
    // An empty `root` means no config folder.
    explicit Session(uint32_t model = 30, uint16_t password = 1234, bool recorded = false, std::string root = {},
                     uint8_t paramCount = 1)
        : card(model, password, paramCount) {
        ConfigInputs in;
        in.now = LocalDateTime{2024, 5, 1, 12, 0, 0};
        in.hasRecordedData = recorded;
        // `configFiles` is attached only when a root is given. Without it the time and self-adjust
        // boxes stay disabled, as the last test shows.
        if (!root.empty()) in.configFiles = std::make_shared<FolderConfigFiles>(root);
        logic.Load(card.state.header1, in);
        // Drops the writes recorded while the card was built, so later checks see only what the
        // save writes.
        card.device->writes.clear();
    }
    // Runs the save against this session's card, header state, prompt and host.
    SaveReport Save() { return SaveConfig(logic, card.card, card.state, prompt, host); }
    // Needs an exact match of both caption and text among all messages shown.
    bool Told(const char* caption, const std::string& text) const {
        for (const auto& t : prompt.told)
            if (t.caption == caption && t.text == text) return true;
        return false;
    }
    // The card as the next load sees it.
    CConfigLogic Reloaded() {
        EXPECT_TRUE(card.Reload());
        CConfigLogic lg;
        ConfigInputs in;
        in.now = LocalDateTime{2024, 5, 1, 12, 0, 0};
        lg.Load(card.state.header1, in);
        return lg;
    }
};

// An unchanged dialog asks nothing, writes nothing and still returns dialog result 1.
TEST(SettingsSave, NothingChangedWritesNothing) {
    Session s;
    const SaveReport r = s.Save();
    EXPECT_EQ(r.outcome, SaveOutcome::Unchanged);
    EXPECT_EQ(r.DialogResult(), 1);
    EXPECT_TRUE(s.prompt.asked.empty());
    EXPECT_TRUE(s.card.device->writes.empty());
}

// Two changed settings, answered Yes once. The header goes first to S and L, then the parameter
// record to S+1 and L-1, and both header sectors end up byte-identical.
TEST(SettingsSave, ChangedSettingsAreWrittenToBothCopies) {
    Session s;
    ASSERT_TRUE(s.logic.Select(id::kAudio, 1));
    ASSERT_TRUE(s.logic.Select(id::kFrameRate, 3));
    s.prompt.Then(Yes);
    const SaveReport r = s.Save();
    ASSERT_EQ(r.outcome, SaveOutcome::Saved) << r.reason;
    ASSERT_EQ(s.prompt.asked.size(), 1u);
    EXPECT_EQ(s.prompt.asked[0].caption, "記録設定");
    EXPECT_EQ(s.prompt.asked[0].text, "設定変更します。\nSDカードに保存しますか？");
    const uint32_t S = SettingsCard::S, L = SettingsCard::L;
    EXPECT_EQ(s.card.device->writes, (std::vector<uint64_t>{S, L, S + 1, L - 1}));
    EXPECT_EQ(s.card.device->GetSector(S), s.card.device->GetSector(L));
    const CConfigLogic back = s.Reloaded();
    EXPECT_EQ(back.controls.audio.Text(), "OFF");
    EXPECT_EQ(back.controls.frameRate.Text(), "5コマ/秒");
    EXPECT_EQ(s.card.state.params1.at(0).contRate.Get(), 5);
    // The generation stays 5 because the card has no recorded data, so nothing is deleted.
    EXPECT_EQ(s.card.state.header1.generation.Get(), 5); // no deletion: generation kept
}

// No to the confirmation stops the save before any write.
TEST(SettingsSave, ConfirmationRefused) {
    Session s;
    ASSERT_TRUE(s.logic.Select(id::kBeep, 1));
    s.prompt.Then(No);
    EXPECT_EQ(s.Save().outcome, SaveOutcome::Stopped);
    EXPECT_TRUE(s.card.device->writes.empty());
}

// Choosing model index 0 without pressing apply stops the save with a message and puts the combo
// back to index 1.
TEST(SettingsSave, ModelChosenButNotApplied) {
    Session s;
    ASSERT_TRUE(s.logic.Select(id::kModel, 0));
    EXPECT_EQ(s.Save().outcome, SaveOutcome::Stopped);
    EXPECT_TRUE(s.Told("記録設定", "K-21用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。"));
    EXPECT_EQ(s.logic.controls.model.selection, 1);
    EXPECT_TRUE(s.card.device->writes.empty());
}

// Clearing the password asks about the password first. No stops the save. Yes, then Yes to the
// confirmation, saves with `passwordSet` 0. The retype dialog is never shown in either case.
TEST(SettingsSave, ClearingThePasswordAsks) {
    for (PromptAnswer answer : {No, Yes}) {
        Session s;
        ASSERT_TRUE(s.logic.SetText(id::kPassword, ""));
        s.prompt.Then(answer).Then(Yes);
        const SaveReport r = s.Save();
        ASSERT_FALSE(s.prompt.asked.empty());
        EXPECT_EQ(s.prompt.asked[0].caption, "パスワード");
        EXPECT_EQ(s.prompt.asked[0].text, "パスワードがクリアされます。\nよろしいですか？");
        if (answer == No) {
            EXPECT_EQ(r.outcome, SaveOutcome::Stopped);
            EXPECT_TRUE(s.card.device->writes.empty());
        } else {
            ASSERT_EQ(r.outcome, SaveOutcome::Saved) << r.reason;
            EXPECT_EQ(s.card.state.header1.passwordSet.Get(), 0);
            EXPECT_EQ(s.Reloaded().controls.password.text, "");
        }
        EXPECT_EQ(s.host.passwordAsked, 0);
    }
}

// `retyped` is what the host returns from the retype dialog.
struct PasswordCase {
    const char* entered;
    std::optional<std::string> retyped;
    bool saved;
    const char* message; // shown with caption "エラー", or nullptr
};

// Passwords must have a value from 1000 to 9999, so "0999" fails on its value 999. The retyped
// text must equal the entered text exactly, so "05678" fails even though it reads as the same
// number.
TEST(SettingsSave, PasswordRules) {
    const PasswordCase cases[] = {
        {"999", "999", false, tx::kPasswordRange},
        {"0999", "0999", false, tx::kPasswordRange},
        {"1000", "1000", true, nullptr},
        {"9999", "9999", true, nullptr},
        {"5678", std::nullopt, false, nullptr},     // the password dialog cancelled
        {"5678", "5679", false, tx::kPasswordWrong},
        {"5678", "05678", false, tx::kPasswordWrong}, // five characters for a four-digit value
    };
    for (const PasswordCase& c : cases) {
        // Starts from a card with no password, so every entered value counts as a change.
        Session s(30, 0);
        ASSERT_TRUE(s.logic.SetText(id::kPassword, c.entered));
        s.host.retyped = c.retyped;
        // The single Yes answers the save confirmation.
        s.prompt.Then(Yes);
        const SaveReport r = s.Save();
        EXPECT_EQ(r.outcome == SaveOutcome::Saved, c.saved) << c.entered << ": " << r.reason;
        // A cancelled retype and a successful save both show no message at all.
        if (c.message) EXPECT_TRUE(s.Told("エラー", c.message)) << c.entered;
        else EXPECT_TRUE(s.prompt.told.empty()) << c.entered;
        // For values of 1000 or more the retype dialog appears once, with this fixed prompt.
        if (PasswordValue(c.entered) >= 1000) {
            EXPECT_EQ(s.host.passwordAsked, 1) << c.entered;
            EXPECT_EQ(s.host.lastPrompt, "パスワードが変更されています。\n確認のためもう一度パスワードを入力してください。");
        }
        if (c.saved) {
            // The stored code is computed from the numeric value, and a reload turns it back into
            // the same text.
            EXPECT_EQ(s.card.state.header1.passwordCode.Get(), PasswordCode(PasswordValue(c.entered)));
            EXPECT_EQ(s.Reloaded().controls.password.text, c.entered);
        } else {
            EXPECT_TRUE(s.card.device->writes.empty()) << c.entered;
        }
    }
}

// Changing something other than the password does not bring up the retype dialog, and the stored
// password still reloads as "1234".
TEST(SettingsSave, UnchangedPasswordIsNotAskedAgain) {
    Session s;
    ASSERT_TRUE(s.logic.Select(id::kBeep, 1));
    s.prompt.Then(Yes);
    EXPECT_EQ(s.Save().outcome, SaveOutcome::Saved);
    EXPECT_EQ(s.host.passwordAsked, 0);
    EXPECT_EQ(s.Reloaded().controls.password.text, "1234");
}

// The card ID limit counts CP932 bytes, 24 at most. A double-byte character costs 2 bytes, so 12
// fit and 13 make 26. 23 ASCII characters plus one half-width kana make exactly 24. A character
// CP932 cannot encode fails.
TEST(SettingsSave, CardIdLengthInCp932Bytes) {
    struct Case {
        std::string id;
        bool saved;
    } cases[] = {
        {std::string(24, 'A'), true},
        {std::string(25, 'A'), false},
        {"あいうえおかきくけこさし", true},     // 12 double-byte characters = 24 bytes
        {"あいうえおかきくけこさしす", false},  // 13 = 26 bytes
        {"ABCDEFGHIJKLMNOPQRSTUVWｱ", true},   // a half-width kana is one byte
        {"🚗", false},                          // not expressible in CP932
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.logic.SetText(id::kCardId, c.id));
        s.prompt.Then(Yes);
        const SaveReport r = s.Save();
        EXPECT_EQ(r.outcome == SaveOutcome::Saved, c.saved) << c.id << ": " << r.reason;
        if (c.saved) {
            EXPECT_EQ(s.Reloaded().controls.cardId.text, c.id);
        } else {
            EXPECT_TRUE(s.Told("エラー", "SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。"));
            // A length error is shown before the confirmation, so no question is asked.
            EXPECT_TRUE(s.prompt.asked.empty()); // stopped before the confirmation
        }
    }
}

// On a card with recordings, a frame-rate change asks only the confirmation and keeps generation
// 5.
TEST(SettingsSave, FrameRateOnlyKeepsTheRecordings) {
    Session s(30, 1234, /*recorded=*/true);
    ASSERT_TRUE(s.logic.Select(id::kFrameRate, 2));
    s.prompt.Then(Yes);
    ASSERT_EQ(s.Save().outcome, SaveOutcome::Saved);
    EXPECT_EQ(s.prompt.asked.size(), 1u);
    EXPECT_EQ(s.card.state.header1.generation.Get(), 5);
}

// `backups` is the expected number of `RunBackup` calls.
struct DeletionCase {
    int control;
    int index;
    std::vector<PromptAnswer> answers; // backup question, then "続行しますか？"
    uint8_t backupResult;
    SaveOutcome outcome;
    int backups;
};

// With recordings present, these changes add a backup question after the confirmation. Cancel
// stops at once. No then No stops. No then Yes saves. Yes runs the backup: a result of 2 cancels,
// and a result of 1 goes on to the continue question.
TEST(SettingsSave, DeletionQuestion) {
    const DeletionCase cases[] = {
        {id::kHistoryTime, 1, {Cancel}, 1, SaveOutcome::Stopped, 0},
        {id::kHistoryTime, 1, {No, No}, 1, SaveOutcome::Stopped, 0},
        {id::kHistoryTime, 1, {No, Yes}, 1, SaveOutcome::Saved, 0},
        {id::kRecordMethod, 0, {Yes}, 2, SaveOutcome::Cancelled, 1},
        {id::kRecordMethod, 0, {Yes, Yes}, 1, SaveOutcome::Saved, 1},
        {id::kHistoryRate, 1, {No, Yes}, 1, SaveOutcome::Saved, 0},
    };
    for (const DeletionCase& c : cases) {
        Session s(30, 1234, /*recorded=*/true);
        ASSERT_TRUE(s.logic.Select(c.control, c.index));
        // The confirmation is always `asked[0]`, so the backup question is `asked[1]` and the
        // continue question, when reached, is `asked[2]`.
        s.prompt.Then(Yes); // the confirmation
        for (PromptAnswer a : c.answers) s.prompt.Then(a);
        s.host.backupResult = c.backupResult;
        const SaveReport r = s.Save();
        EXPECT_EQ(r.outcome, c.outcome) << c.control << ": " << r.reason;
        EXPECT_EQ(s.host.backups, c.backups);
        ASSERT_GE(s.prompt.asked.size(), 2u);
        EXPECT_EQ(s.prompt.asked[1].text, "設定が変更されたためデータを削除します。バックアップしますか？");
        if (s.prompt.asked.size() > 2) EXPECT_EQ(s.prompt.asked[2].text, "録画データが削除されます。続行しますか？");
        // A save that deleted data raises the generation from 5 to 6 in both generation fields of
        // the reloaded header.
        if (c.outcome == SaveOutcome::Saved) {
            EXPECT_TRUE(r.dataDeleted);
            EXPECT_TRUE(s.card.Reload());
            EXPECT_EQ(s.card.state.header1.generation.Get(), 6);
            EXPECT_EQ(s.card.state.header1.generation2.Get(), 6);
            EXPECT_EQ(s.card.state.header1.contMark.Get(), 8u);
            EXPECT_EQ(s.card.state.header1.histMark.Get(), 10u);
        } else {
            EXPECT_TRUE(s.card.device->writes.empty());
        }
    }
}

// Without recorded data, the same history-time change asks only the confirmation. Index 2 reloads
// as "480時間".
TEST(SettingsSave, NoRecordingsNoDeletionQuestion) {
    Session s(30, 1234, /*recorded=*/false);
    ASSERT_TRUE(s.logic.Select(id::kHistoryTime, 2));
    s.prompt.Then(Yes);
    ASSERT_EQ(s.Save().outcome, SaveOutcome::Saved);
    EXPECT_EQ(s.prompt.asked.size(), 1u);
    EXPECT_EQ(s.Reloaded().controls.historyTime.Text(), "480時間");
}

// The forced result makes the first write, to header sector S, fail. Write protection stops the
// save with the dialog left open after one attempted write. A plain failure cancels it with dialog
// result 2. In neither case are the records counted as written.
TEST(SettingsSave, WriteFailures) {
    for (IoStatus failure : {IoStatus::WriteProtected, IoStatus::Failed}) {
        Session s;
        ASSERT_TRUE(s.logic.Select(id::kBeep, 1));
        s.card.device->forcedResults[SettingsCard::S] = failure;
        s.prompt.Then(Yes);
        const SaveReport r = s.Save();
        if (failure == IoStatus::WriteProtected) {
            EXPECT_EQ(r.outcome, SaveOutcome::Stopped); // the dialog stays open
            EXPECT_TRUE(s.Told("記録設定", "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。"));
            EXPECT_EQ(s.card.device->writes.size(), 1u);
        } else {
            EXPECT_EQ(r.outcome, SaveOutcome::Cancelled);
            EXPECT_EQ(r.DialogResult(), 2);
            EXPECT_TRUE(s.Told("記録設定", "SDカードへの書き込みに失敗しました。"));
        }
        EXPECT_FALSE(r.recordsWritten);
    }
}

TEST(SettingsSave, ReadOnlyMedium) {
    Session s;
    // A four-sector in-memory medium opened as not writable. The save gets this device but the
    // real card's header state.
    auto ro = std::make_shared<MemoryBlockDevice>(std::vector<uint8_t>(512 * 4, 0), /*writable=*/false);
    CCardDevice readOnly;
    readOnly.OpenDevice(ro);
    ASSERT_TRUE(s.logic.Select(id::kBeep, 1));
    s.prompt.Then(Yes);
    const SaveReport r = SaveConfig(s.logic, readOnly, s.card.state, s.prompt, s.host);
    EXPECT_EQ(r.outcome, SaveOutcome::Stopped);
    // A write-protected medium gives the same stop and message as the write-protect failure above.
    EXPECT_TRUE(s.Told("記録設定", tx::kWriteProtected));
}

// A card built with no parameter record. Saving a frame-rate change creates one in both areas, and
// index 1 reloads as rate 15 in each.
TEST(SettingsSave, MissingParameterRecordIsCreated) {
    Session s(30, 1234, false, {}, /*paramCount=*/0);
    ASSERT_EQ(s.card.state.params1.size(), 0u);
    ASSERT_TRUE(s.logic.Select(id::kFrameRate, 1));
    s.prompt.Then(Yes);
    ASSERT_EQ(s.Save().outcome, SaveOutcome::Saved);
    ASSERT_TRUE(s.card.Reload());
    ASSERT_EQ(s.card.state.paramCount, 1);
    EXPECT_EQ(s.card.state.params1[0].contRate.Get(), 15);
    EXPECT_EQ(s.card.state.params2[0].contRate.Get(), 15);
}

// Model code 77 has unsupported settings. A save stops with a message, and cancel closes without
// asking even though a setting was changed.
TEST(SettingsSave, UnsupportedAndViewOnly) {
    Session s(77);
    ASSERT_TRUE(s.logic.Select(id::kBeep, 1));
    EXPECT_EQ(s.Save().outcome, SaveOutcome::Stopped);
    EXPECT_TRUE(s.Told("記録設定", tx::kUnsupportedSettings));
    EXPECT_TRUE(ConfirmCancel(s.logic, s.prompt)); // closes without asking
    EXPECT_TRUE(s.prompt.asked.empty());
    EXPECT_TRUE(s.card.device->writes.empty());
}

// Cancel asks only once something has changed. No keeps the dialog open (false) and Yes lets it
// close. Each attempt asks again.
TEST(SettingsSave, CancelAsksOnlyWhenChanged) {
    Session s;
    EXPECT_TRUE(ConfirmCancel(s.logic, s.prompt));
    EXPECT_TRUE(s.prompt.asked.empty());
    ASSERT_TRUE(s.logic.Select(id::kBeep, 1));
    s.prompt.Then(No).Then(Yes);
    EXPECT_FALSE(ConfirmCancel(s.logic, s.prompt));
    EXPECT_TRUE(ConfirmCancel(s.logic, s.prompt));
    ASSERT_EQ(s.prompt.asked.size(), 2u);
    EXPECT_EQ(s.prompt.asked[0].text, "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？");
}

class SaveConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name includes the process ID and is cleared first, so runs of the test do not
        // share leftover files.
        root = fs::temp_directory_path() / ("corvid-settings-save-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// A date/time change alone writes no sectors. It creates `config/time.ini` with this exact content
// and no trailing newline, and does not create `selfadj.ini`.
TEST_F(SaveConfigFiles, OnlyTheDateTimeWritesTimeIniAndNoRecords) {
    Session s(30, 1234, false, root.string());
    ASSERT_TRUE(s.logic.SetCheck(id::kSetDateTime, true));
    ASSERT_TRUE(s.logic.SetDateTime(LocalDateTime{2031, 7, 4, 9, 5, 30}));
    s.prompt.Then(Yes);
    const SaveReport r = s.Save();
    ASSERT_EQ(r.outcome, SaveOutcome::Saved) << r.reason;
    EXPECT_FALSE(r.recordsWritten);
    EXPECT_TRUE(s.card.device->writes.empty());
    EXPECT_EQ(ReadWhole(root / "config" / "time.ini"), "[SET]\nLOCALTIME=2031.07.04;09:05:30");
    EXPECT_FALSE(fs::exists(root / "config" / "selfadj.ini"));

    // Loaded ticked; unticking removes the file.
    Session again(30, 1234, false, root.string());
    EXPECT_TRUE(again.logic.controls.setDateTime.checked);
    ASSERT_TRUE(again.logic.SetCheck(id::kSetDateTime, false));
    again.prompt.Then(Yes);
    ASSERT_EQ(again.Save().outcome, SaveOutcome::Saved);
    EXPECT_FALSE(fs::exists(root / "config" / "time.ini"));
    EXPECT_TRUE(fs::is_directory(root / "config"));
}

// `selfadj.ini` is an empty file that exists only while its box is ticked, and changing it writes
// no sectors.
TEST_F(SaveConfigFiles, SelfAdjIniFollowsTheCheckBox) {
    Session s(30, 1234, false, root.string());
    ASSERT_TRUE(s.logic.SetCheck(id::kSelfAdjust, true));
    s.prompt.Then(Yes);
    ASSERT_EQ(s.Save().outcome, SaveOutcome::Saved);
    EXPECT_TRUE(s.card.device->writes.empty());
    EXPECT_TRUE(fs::exists(root / "config" / "selfadj.ini"));
    EXPECT_EQ(fs::file_size(root / "config" / "selfadj.ini"), 0u);

    Session off(30, 1234, false, root.string());
    ASSERT_TRUE(off.logic.controls.selfAdjust.checked);
    ASSERT_TRUE(off.logic.SetCheck(id::kSelfAdjust, false));
    off.prompt.Then(Yes);
    ASSERT_EQ(off.Save().outcome, SaveOutcome::Saved);
    EXPECT_FALSE(fs::exists(root / "config" / "selfadj.ini"));
}

TEST_F(SaveConfigFiles, UnwritableConfigStopsWithoutMessage) {
    // A plain file at the folder's path keeps `config` from being created as a directory.
    std::ofstream(root / "config") << "a file where the folder belongs";
    Session s(30, 1234, false, root.string());
    ASSERT_TRUE(s.logic.SetCheck(id::kSetDateTime, true));
    s.prompt.Then(Yes);
    const SaveReport r = s.Save();
    // The save stops with dialog result 0 and shows no message.
    EXPECT_EQ(r.outcome, SaveOutcome::Stopped);
    EXPECT_EQ(r.DialogResult(), 0);
    EXPECT_TRUE(s.prompt.told.empty());
}

TEST(SettingsSave, WithoutAConfigFolderTheFileBoxesCannotBeTickedAndNothingIsSaved) {
    // An image file, or a card whose file system is not mounted: time.ini and
    // selfadj.ini could not be written, so their boxes are greyed and a save has
    // nothing to do.
    Session s;
    // Without a config folder both file boxes are disabled, and ticking them is refused. The logic
    // therefore stays unchanged and the save reports `Unchanged`.
    EXPECT_FALSE(s.logic.controls.setDateTime.enabled);
    EXPECT_FALSE(s.logic.controls.selfAdjust.enabled);
    EXPECT_FALSE(s.logic.SetCheck(id::kSetDateTime, true));
    EXPECT_FALSE(s.logic.SetCheck(id::kSelfAdjust, true));
    EXPECT_FALSE(s.logic.controls.setDateTime.checked);
    EXPECT_FALSE(s.logic.IsChanged());
    const SaveReport r = s.Save();
    EXPECT_EQ(r.outcome, SaveOutcome::Unchanged) << r.reason;
    EXPECT_FALSE(r.recordsWritten);
}

} // namespace
} // namespace corvid
