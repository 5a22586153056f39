// The card tools in the window: record settings (8008/371), format (370), data
// deletion (from the settings dialog) and the version information (390), driven
// through real widgets on card images built by corvid-mkcard. What the dialogs wrote
// is checked with the command-line tool, fsck.fat and a byte diff of the image.
#include "app/CorvidDuoDlg.h"
#include "card/ConfigFiles.h"
#include "card/SDFormatDLG.h"
#include "jobs/ComProgDLG.h"
#include "tools/ConfigDLG.h"
#include "tools/PasswdDLG.h"
#include "tools/SDDataDelDLG.h"
#include "tools/VersionDLG.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"
#include "tools/ToolTestUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace corvid {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Screenshots go to the build folder, and also to $CORVID_SHOT_DIR when set.
void Shot(QWidget& widget, const QString& name)
{
    // QFile::copy never overwrites an existing file, so the previous copy of the same name is
    // removed first.
    const QString path = test::SaveScreenshot(widget, name);
    if (const char* dir = std::getenv("CORVID_SHOT_DIR")) {
        const QString copy = QString::fromUtf8(dir) + "/" + name;
        QFile::remove(copy);
        QFile::copy(path, copy);
    }
}

std::string Cli(const std::string& args)
{
    // The arguments are appended unquoted, so callers quote their own paths. The Japanese UTF-8
    // locale matches the Japanese values compared below; the version test instead uses LC_ALL=C
    // for English text.
    return std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' " + args;
}

json Settings(const std::string& img)
{
    const test::CommandResult r = test::RunCommand(Cli("settings '" + img + "' --json"));
    EXPECT_EQ(r.status, 0) << r.err;
    // When the tool fails, the failure is recorded and an empty json is returned instead of
    // parsing, so the test goes on and its value checks fail.
    return r.status == 0 ? json::parse(r.out) : json();
}

json List(const std::string& img)
{
    // Same as Settings, for the tool's recording lists.
    const test::CommandResult r = test::RunCommand(Cli("list '" + img + "' --json"));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? json::parse(r.out) : json();
}

template <class W>
W* Find(QWidget& parent, int id)
{
    // Controls are found by object name, which is the control id written in decimal. A missing one
    // fails the test with its id and comes back as null.
    W* w = parent.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

// Chooses an item by its text as the user would (the combo's activated signal).
void Choose(QWidget& dialog, int id, const QString& text)
{
    auto* combo = Find<QComboBox>(dialog, id);
    // An ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
    // signal is sent by hand for the dialog to react to.
    Q_EMIT combo->activated(index);
}

void Click(QWidget& dialog, int id)
{
    auto* button = Find<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr);
    // QTest clicks on a disabled button do nothing, so a disabled control fails here instead of
    // being silently ignored.
    ASSERT_TRUE(button->isEnabled()) << "control " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

class CardToolsWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a folder named after it, so tests do not share images or window files.
        dir_ = test::WindowFolders(std::string("tools-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir_), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->show();
        // Every question the tools ask goes to prompt; with no scripted answers, each is answered
        // yes and its text is kept in asked.
        window->toolPrompt = &prompt;
        // No chooser may block a test: one that is not expected is cancelled.
        window->chooseFolder = [](const std::string&, std::string&) { return 2; };
    }
    // Opens the image in the window as the open command does.
    void Open(const std::string& img)
    {
        window->OpenPath(img);
        // A card without recordings is read but not counted as open: its path is kept.
        ASSERT_EQ(window->SourcePath(), img) << (notice.shown.empty() ? std::string("-")
                                                                        : notice.shown.back().second.toStdString());
    }
    void TearDown() override
    {
        // The window is destroyed before its folder is removed.
        window.reset();
        fs::remove_all(dir_);
    }
    std::string Card(const std::string& scenario, const std::string& name)
    {
        std::string error;
        // The process id in the name keeps test programs building the same scenario apart. The
        // built card is then copied sparse into this test's folder and the original removed.
        const fs::path img = test::BuildCard(scenario, name + "-" + std::to_string(::getpid()), &error);
        EXPECT_FALSE(img.empty()) << error;
        const fs::path mine = dir_ / (name + ".img");
        EXPECT_TRUE(test::CopySparse(img.string(), mine.string()));
        fs::remove(img);
        return mine.string();
    }
    std::string Snapshot(const std::string& img)
    {
        const std::string copy = img + ".before";
        // The sparse copy beside the image is what DifferingSectors later compares the changed
        // image with.
        EXPECT_TRUE(test::CopySparse(img, copy));
        return copy;
    }

    fs::path dir_;
    test::RecordedNotice notice;
    test::ScriptedPrompt prompt;
    std::unique_ptr<CCorvidDuoDlg> window;
};

// A model 30 card with one continuous recording of 3 segments and one event recording of 2.
constexpr const char* kWithRecordings =
    R"({"model": 30, "continuous": {"recordings": [{"segments": [3]}]}, "event": {"recordings": [{"segments": [2]}]}})";

// Header copy 1 and its parameter record, and copy 2 with its record, of the 8 GB card
// (partition 2: 907 whole cylinders from sector 931770).
const std::set<uint64_t> kHeaderSectors = {931770, 931771, 15502723, 15502724};

struct SettingsCase {
    int model;
    const char* name;
};

class SettingsSave : public CardToolsWindow, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsSave, OneSettingOfEachKindIsSavedToTheCard)
{
    const SettingsCase c = GetParam();
    const std::string img = Card("{\"model\": " + std::to_string(c.model) + "}", c.name);
    const json before = Settings(img);
    // The card's defaults differ from what the dialog will set, so a saved change shows in the
    // output.
    ASSERT_EQ(before["controls"]["simpleMode"]["value"], true);
    ASSERT_NE(before["controls"]["frameRate"]["value"], "10コマ/秒");

    Open(img);
    bool ran = false;
    window->runConfigDialog = [&](CConfigDLG& d) {
        ran = true;
        d.show();
        Shot(d, QStringLiteral("settings-%1-loaded.png").arg(c.name));
        // The model's own controls: the resolution and the sudden-brake slider only on K-22.
        EXPECT_EQ(Find<QComboBox>(d, 25801)->isVisible(), c.model == 30);
        EXPECT_EQ(Find<QSlider>(d, 20705)->isVisible(), c.model == 30);
        EXPECT_EQ(Find<QLabel>(d, 20622)->text(), c.model == 30 ? QStringLiteral("急発進") : QStringLiteral("急発進/急ブレーキ"));
        EXPECT_EQ(Find<QSlider>(d, 20701)->maximum(), c.model == 30 ? 15 : 9);
        // A combo, a check box, a slider and an edit box.
        Choose(d, 25802, QStringLiteral("10コマ/秒"));
        // Unticking simple mode enables slider 20701 and disables 20700.
        Click(d, 20200); // simple mode off: the individual sliders come alive
        EXPECT_FALSE(Find<QCheckBox>(d, 20200)->isChecked());
        EXPECT_TRUE(Find<QSlider>(d, 20701)->isEnabled());
        EXPECT_FALSE(Find<QSlider>(d, 20700)->isEnabled());
        // Label 20631 follows the slider's value.
        Find<QSlider>(d, 20701)->setValue(7);
        EXPECT_EQ(Find<QLabel>(d, 20631)->text(), QStringLiteral("7"));
        auto* id = Find<QLineEdit>(d, 20100);
        id->setFocus();
        QTest::keyClicks(id, QStringLiteral("CAR7"));
        if (c.model == 30)
            Choose(d, 25801, QStringLiteral("中(2048x1024)"));
        // Event-only and back restores the event length's selection.
        Choose(d, 20807, QStringLiteral("20,10 [30秒]"));
        Choose(d, 25800, QStringLiteral("常時録画"));
        // With the "常時録画" method the event length combo shows "---" and is disabled; switching
        // back restores "20,10 [30秒]".
        EXPECT_EQ(Find<QComboBox>(d, 20807)->currentText(), QStringLiteral("---"));
        EXPECT_FALSE(Find<QComboBox>(d, 20807)->isEnabled());
        Choose(d, 25800, QStringLiteral("常時＋イベント"));
        EXPECT_EQ(Find<QComboBox>(d, 20807)->currentText(), QStringLiteral("20,10 [30秒]"));
        Shot(d, QStringLiteral("settings-%1-changed.png").arg(c.name));
        // Control 1 closes the dialog, and its result goes back to the window through
        // runConfigDialog.
        Click(d, 1);
        return d.result();
    };
    window->OnCommand(8008);
    ASSERT_TRUE(ran);
    // Only the save question was asked (no recordings: no deletion question).
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "設定変更します。\nSDカードに保存しますか？");
    EXPECT_TRUE(prompt.told.empty());

    const json after = Settings(img);
    EXPECT_EQ(after["controls"]["frameRate"]["value"], "10コマ/秒");
    EXPECT_EQ(after["controls"]["simpleMode"]["value"], false);
    EXPECT_EQ(after["controls"]["impact"]["value"], 7);
    EXPECT_EQ(after["controls"]["cardId"]["value"], "CAR7");
    EXPECT_EQ(after["controls"]["eventTime"]["value"], "20,10 [30秒]");
    // The record method is unchanged because the dialog was switched back to "常時＋イベント" before
    // saving.
    EXPECT_EQ(after["controls"]["recordMethod"]["value"], before["controls"]["recordMethod"]["value"]);
    if (c.model == 30)
        EXPECT_EQ(after["controls"]["resolution"]["value"], "中(2048x1024)");
    EXPECT_EQ(after["cardModel"], c.model);
    // The window read the card again and still shows it.
    EXPECT_EQ(window->SourcePath(), img);
}

// The third argument names each instance after its case, e.g.
// BothModels/SettingsSave/OneSettingOfEachKindIsSavedToTheCard/K22.
INSTANTIATE_TEST_SUITE_P(BothModels, SettingsSave,
                         testing::Values(SettingsCase{20, "K21"}, SettingsCase{30, "K22"}),
                         [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_F(CardToolsWindow, ModelChangeNeedsItsButtonAndThenSwitchesTheCard)
{
    const std::string img = Card(R"({"model": 20})", "model-switch");
    Open(img);
    window->runConfigDialog = [&](CConfigDLG& d) {
        d.show();
        Choose(d, 21002, QStringLiteral("K-22"));
        Click(d, 1); // not applied yet: told, the choice is put back, the dialog stays
        EXPECT_EQ(Find<QComboBox>(d, 21002)->currentText(), QStringLiteral("K-21"));
        EXPECT_TRUE(d.isVisible());
        Choose(d, 21002, QStringLiteral("K-22"));
        // Control 20005 applies the model choice, and the dialog then shows the model 30
        // resolution combo.
        Click(d, 20005);
        EXPECT_TRUE(Find<QComboBox>(d, 25801)->isVisible());
        EXPECT_EQ(Find<QComboBox>(d, 25801)->currentText(), QStringLiteral("高(2560x1280)"));
        Shot(d, QStringLiteral("settings-model-switched.png"));
        Click(d, 1);
        return d.result();
    };
    window->OnCommand(8008);
    // The first notice is the one given when OK was clicked before the model was applied.
    ASSERT_FALSE(prompt.told.empty());
    EXPECT_EQ(prompt.told[0], "K-22用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。");
    const json after = Settings(img);
    EXPECT_EQ(after["cardModel"], 30);
    EXPECT_EQ(after["controls"]["resolution"]["value"], "高(2560x1280)");
}

TEST_F(CardToolsWindow, AWriteProtectedCardIsRefusedBeforeAnyWrite)
{
    const std::string img = Card(R"({"model": 30})", "protected");
    const std::string before = Snapshot(img);
    // Read-only permissions leave the image unwritable; the window reports this with the
    // write-protect message checked below.
    fs::permissions(img, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Open(img);
    window->runConfigDialog = [&](CConfigDLG& d) {
        d.show();
        Choose(d, 21000, QStringLiteral("OFF"));
        Click(d, 1);
        EXPECT_TRUE(d.isVisible()); // the entries stay for another try
        // OK kept the dialog open, so it is closed by hand with result 2.
        d.done(2);
        return 2;
    };
    window->OnCommand(8008);
    EXPECT_TRUE(prompt.asked.empty()); // refused before the question
    ASSERT_EQ(prompt.told.size(), 1u);
    EXPECT_EQ(prompt.told[0], "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。");
    // No sector of the image changed.
    EXPECT_TRUE(test::DifferingSectors(before, img).empty());
}

TEST_F(CardToolsWindow, DeletingRecordingsEmptiesTheListsAndChangesOnlyHeaderSectors)
{
    const std::string img = Card(kWithRecordings, "delete");
    const json listed = List(img);
    ASSERT_FALSE(listed["continuous"].empty());
    ASSERT_FALSE(listed["event"].empty());
    const std::string before = Snapshot(img);
    Open(img);
    ASSERT_GT(window->Session().source.Count(kKindContinuous), 0u);
    window->runConfigDialog = [&](CConfigDLG& d) {
        d.show();
        // Button 20008 is enabled while the card holds recordings; after the deletion it is
        // disabled.
        EXPECT_TRUE(Find<QPushButton>(d, 20008)->isEnabled()); // the card holds recordings
        d.runDeletionDialog = [&](CSDDataDelDLG& del) {
            del.show();
            // Both are ticked when the dialog opens.
            EXPECT_TRUE(Find<QCheckBox>(del, 17040)->isChecked());
            EXPECT_TRUE(Find<QCheckBox>(del, 17041)->isChecked());
            Find<QCheckBox>(del, 17041)->setChecked(false);
            Shot(del, QStringLiteral("delete-data.png"));
            // Control 17000 runs the deletion, whose question the empty script answers yes.
            Click(del, 17000);
            return del.result();
        };
        // Control 20007 opens the deletion dialog through runDeletionDialog.
        Click(d, 20007);
        EXPECT_TRUE(d.CardChanged());
        // The dialog was refilled from the card: no recordings, no backup.
        EXPECT_FALSE(Find<QPushButton>(d, 20008)->isEnabled());
        Click(d, 2);
        return d.result();
    };
    window->OnCommand(8008);
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"録画データの削除を行います。\nよろしいですか？"});
    EXPECT_EQ(prompt.told, std::vector<std::string>{"録画データの削除が完了しました。"});
    // The window read the lists again.
    EXPECT_EQ(window->SourcePath(), img);
    EXPECT_EQ(window->Session().source.Count(kKindContinuous), 0u);
    EXPECT_EQ(window->Session().source.Count(kKindEvent), 0u);
    const json after = List(img);
    EXPECT_TRUE(after["continuous"].empty());
    EXPECT_TRUE(after["event"].empty());
    EXPECT_TRUE(after["history"].empty());
    // Apart from the header copies and their parameter records in kHeaderSectors, every sector
    // must be byte-identical to the snapshot.
    const std::set<uint64_t> changed = test::DifferingSectors(before, img);
    EXPECT_FALSE(changed.empty());
    for (uint64_t s : changed)
        EXPECT_TRUE(kHeaderSectors.count(s)) << "sector " << s << " changed";
}

// Partition 1 of the image checked by fsck.fat (skipped where it is not installed).
void ExpectCleanFat(const std::string& img, const fs::path& dir)
{
    const std::string p1 = (dir / "p1.img").string();
    // Partition 1 starts at sector 63 and holds 931707 sectors, ending at 931769, just before
    // partition 2 at 931770. conv=sparse leaves zero blocks as holes in p1.img.
    ASSERT_EQ(test::RunCommand("dd if='" + img + "' of='" + p1 + "' bs=512 skip=63 count=931707 conv=sparse status=none").status, 0);
    const test::CommandResult fsck = test::RunCommand("fsck.fat -n '" + p1 + "'");
    // 127 is the shell's status for a command it cannot find.
    if (fsck.status == 127)
        GTEST_SKIP() << "fsck.fat is not installed";
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
    fs::remove(p1);
}

struct FormatCase {
    bool full;
    const char* name;
};

class FormatCard : public CardToolsWindow, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormatCard, TheOpenCardIsFormattedAndItsListsReadAgain)
{
    const FormatCase c = GetParam();
    const std::string img = Card(kWithRecordings, c.name);
    Open(img);
    ASSERT_GT(window->Session().source.Count(kKindContinuous), 0u);
    std::vector<uint8_t> kinds;
    std::set<QString> steps;
    std::vector<QString> doneTexts;
    // beforeJob runs for each job the window starts. The zero-delay timer fires once the progress
    // dialog is handling events and records its step label and a screenshot; n is captured by
    // value, so each job's screenshot keeps its own number.
    window->beforeJob = [&](CComProgDLG& progress) {
        kinds.push_back(progress.Runner().Kind());
        progress.SetDoneNotice([&](const QString&, const QString& text) { doneTexts.push_back(text); });
        QTimer::singleShot(0, &progress, [&progress, &steps, n = kinds.size()] {
            steps.insert(progress.findChild<QLabel*>(QStringLiteral("10101"))->text());
            Shot(progress, QStringLiteral("format-progress-%1.png").arg(n));
        });
    };
    window->runFormatDialog = [&](CSDFormatDLG& d) {
        d.show();
        EXPECT_EQ(Find<QLabel>(d, 16100)->text(), QStringLiteral("ドライブ ") + QString::fromStdString(img));
        EXPECT_EQ(Find<QLabel>(d, 16101)->text(), QStringLiteral("使用機種：　K-22"));
        // Quick format is selected when the dialog opens.
        EXPECT_TRUE(Find<QRadioButton>(d, 16020)->isChecked()); // a recorder card offers quick
        if (c.full) {
            Find<QRadioButton>(d, 16021)->click();
            EXPECT_TRUE(Find<QRadioButton>(d, 16021)->isChecked());
            // An image file has no card to take out: the dialog says so.
            EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("imageNote"))->isVisible());
        }
        Shot(d, QStringLiteral("format-%1.png").arg(c.name));
        // Control 16000 starts the format, after the two questions below are answered yes.
        Click(d, 16000);
        return d.result();
    };
    window->OnCommand(370);
    // Any notice during the format counts as a failure; its completion text is routed to doneTexts
    // instead.
    EXPECT_EQ(prompt.asked.size(), 2u); // the warning and "本当にフォーマット…"
    for (const std::string& t : prompt.told)
        ADD_FAILURE() << "told: " << t;
    // The format's passes, then the window's list load (kind 1) of the formatted card.
    if (c.full) {
        // A full format runs kinds 9 and 10 before 19 and 11, and its label shows two steps.
        EXPECT_EQ(kinds, (std::vector<uint8_t>{9, 10, 19, 11, 1}));
        EXPECT_TRUE(steps.count(QStringLiteral("ステップ 1/2")));
        EXPECT_TRUE(steps.count(QStringLiteral("ステップ 2/2")));
    } else {
        EXPECT_EQ(kinds, (std::vector<uint8_t>{19, 11, 1}));
    }
    // Only one completion notice is given, whatever the number of passes.
    ASSERT_EQ(doneTexts.size(), 1u);
    EXPECT_EQ(doneTexts[0], QStringLiteral("SDカードのフォーマットが完了しました。\n\n注意：エクスプローラー等でSDカード容量を確認すると\n"
                                           "　　　容量が小さく見えますが故障ではありません。"));
    EXPECT_EQ(window->SourcePath(), img);
    EXPECT_EQ(window->Session().source.Count(kKindContinuous), 0u);
    EXPECT_EQ(window->Session().source.Count(kKindEvent), 0u);
    const json after = List(img);
    EXPECT_EQ(after["model"], 30);
    EXPECT_TRUE(after["continuous"].empty());
    EXPECT_TRUE(after["event"].empty());
    EXPECT_TRUE(after["history"].empty());
    // The formatted first partition must also pass fsck.fat.
    ExpectCleanFat(img, dir_);
}

INSTANTIATE_TEST_SUITE_P(QuickAndFull, FormatCard,
                         testing::Values(FormatCase{false, "quick"}, FormatCase{true, "full"}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(CardToolsWindow, FormatNeedsAModelAndRefusesAWriteProtectedCardUntouched)
{
    const std::string img = Card(R"({"model": 30})", "format-ro");
    const std::string before = Snapshot(img);
    fs::permissions(img, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    int runs = 0;
    // Whenever the window asks for a folder, this answers with the image and 1.
    window->chooseFolder = [&](const std::string&, std::string& path) {
        path = img;
        return 1;
    };
    window->runFormatDialog = [&](CSDFormatDLG& d) {
        ++runs;
        d.show();
        Click(d, 16000);
        return d.result();
    };
    // Before command 401 the format command does not open its dialog at all.
    window->OnCommand(370); // no model chosen: greyed
    EXPECT_EQ(runs, 0);
    window->OnCommand(401);
    window->OnCommand(370);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(prompt.asked.empty()); // refused before the questions
    // Searched for rather than matched by index, because other notices may come before it.
    EXPECT_NE(std::find(prompt.told.begin(), prompt.told.end(),
                        "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。"),
              prompt.told.end());
    // The refused format left every sector of the image as it was.
    EXPECT_TRUE(test::DifferingSectors(before, img).empty());
}

TEST_F(CardToolsWindow, VersionDialogShowsTheBuildAndTheFirmwareOrSaysThereIsNone)
{
    std::vector<QString> firmware;
    window->runVersionDialog = [&](CVersionDLG& d) {
        d.show();
        EXPECT_EQ(d.VersionText(), QStringLiteral("バージョン番号 ") + QStringLiteral(CORVID_VERSION_TEXT));
        firmware.push_back(d.FirmwareText());
        Shot(d, QStringLiteral("version-%1.png").arg(firmware.size()));
        return 1;
    };
    // With nothing open, the firmware line says that no card or backup folder is open.
    window->OnCommand(390); // nothing open
    const std::string img = Card(R"({"model": 30})", "version");
    Open(img);
    window->OnCommand(390); // an image file: no config folder to read
    ASSERT_EQ(firmware.size(), 2u);
    EXPECT_EQ(firmware[0], QStringLiteral("カードまたはバックアップフォルダが開かれていません。"));
    EXPECT_EQ(firmware[1], QStringLiteral("このカードにはファームウェア情報がありません。"));
    // LC_ALL=C gives the tool's English text.
    const test::CommandResult cli = test::RunCommand(std::string("env LC_ALL=C '") + CORVID_CLI + "' version-info '" + img + "'");
    EXPECT_EQ(cli.status, 0);
    EXPECT_EQ(cli.out, "no firmware information on this card\n");

    // A folder with the recorder's files: version.ini's "DADI_AC_" reads "DADI_R_",
    // the missing version1.ini keeps its empty line.
    fs::create_directories(dir_ / "src" / "config");
    std::ofstream(dir_ / "src" / "config" / "version.ini") << "[INFO]\nVER=DADI_AC_0102\n";
    std::ofstream(dir_ / "src" / "config" / "version2.ini") << "[INFO]\nGPS=G2.5\n";
    // The dialog is built directly on a folder source, without the window.
    CVersionDLG d;
    const FolderConfigFiles folder((dir_ / "src").string());
    d.Setup(&folder, true);
    d.show();
    Shot(d, QStringLiteral("version-files.png"));
    // The firmware lines of version.ini, version1.ini and version2.ini are joined with newlines;
    // the empty middle line belongs to the missing version1.ini.
    EXPECT_EQ(d.FirmwareText(), QStringLiteral("DADI_R_0102\n\nG2.5"));
}

} // namespace
} // namespace corvid
