// The open flow on the demo card: the lists match what `corvid list --json` prints,
// ticks survive tab switches, sorting, Load into the playlist, cancelling the
// analysis, the password; screenshots of the window, the chooser and the password dialog.
#include "app/CorvidDuoDlg.h"
#include "app/DirectoryDialog.h"
#include "jobs/ComProgDLG.h"
#include "tools/PasswdDLG.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgTab.h"
#include "ui/RecordingList.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Runs a shell command through popen and returns all it wrote to stdout. If the pipe cannot be
// opened the result is empty, and the exit status is dropped by pclose, so a failing command shows
// only as empty or partial output, which then makes json::parse throw in the suite setup.
std::string RunCapture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Reads 4096-byte chunks until fread returns 0 at end of stream; appending exactly n bytes
        // keeps output intact even without a terminator.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Each test gets a fresh window whose notices go into notice instead of on screen. The folder and
// the CLI's JSON listing of the demo card are built once per process and shared by every test.
class OpenFlowTest : public testing::Test {
protected:
    // Builds the shared state before any test: the window folders, the demo card (an empty path
    // fails the suite with the builder's error) and the parsed `list --json` output that every
    // list comparison uses as its reference.
    static void SetUpTestSuite()
    {
        dir = new fs::path(test::WindowFolders("open"));
        // ctest runs every test in its own process: the card is built once and kept.
        std::string error;
        ASSERT_FALSE(test::DemoCard(&error).empty()) << error;
        // The CLI path and the card path are quoted so spaces survive the shell; parse throws if
        // the CLI printed nothing or something that is not JSON.
        listJson = new nlohmann::json(
            nlohmann::json::parse(RunCapture(std::string("\"") + CORVID_CLI + "\" list \"" + Card() + "\" --json")));
    }
    // Frees the heap-held statics made in SetUpTestSuite and removes the folder tree, including
    // any card copies a test left behind.
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir);
        delete dir;
        delete listJson;
    }
    static std::string Card() { return test::DemoCard().string(); }

    // Each test starts from a new window with no source open; checkInternet is replaced before
    // InitDialog, so the stub is already in place while the dialog initialises, and the window is
    // shown so the isVisible checks mean something.
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Card()));
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(*dir), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->show();
    }

    // The rows the list view shows, as (no, time, col3, device, card).
    static std::vector<std::vector<std::string>> Shown(const CRecordingList& list)
    {
        std::vector<std::vector<std::string>> rows;
        // Takes the five texts in the same order as Printed, so the two vectors compare element by
        // element; the third text is the period or the trigger depending on the list shown.
        for (const ShownRow& r : list.Rows())
            rows.push_back({r.texts.no, r.texts.time, r.texts.periodOrTrigger, r.texts.deviceId, r.texts.cardId});
        return rows;
    }
    static std::vector<std::vector<std::string>> Printed(const char* list, const char* column3)
    {
        std::vector<std::vector<std::string>> rows;
        // Reads the array named by list from the CLI's JSON; column3 picks "period" or "trigger",
        // and each field converts to std::string, so a non-string value throws.
        for (const auto& r : (*listJson)[list])
            rows.push_back({r["no"], r["time"], r[column3], r["deviceId"], r["cardId"]});
        return rows;
    }

    // Compares a freshly opened card with the CLI listing: result 0, card state, model and title,
    // then each of the three lists in turn. It leaves the window on the history list, and an
    // ASSERT failing here returns only from this helper.
    void ExpectListsAsPrinted()
    {
        ASSERT_EQ((*listJson)["result"], 0);
        EXPECT_TRUE(window->State().sourceOpen);
        EXPECT_TRUE(window->State().sourceIsCard);
        EXPECT_EQ(window->State().model, (*listJson)["model"].get<int>());
        EXPECT_EQ(window->Title(), QStringLiteral("Corvid Mono[K-22]"));
        // The continuous list comes first, all unticked.
        EXPECT_EQ(window->ListKind(), kKindContinuous);
        EXPECT_TRUE(static_cast<CImgTab*>(window->Control(1020))->IsActive());
        CRecordingList& list = *window->RecordingList();
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(list.headerItem()->text(3), QStringLiteral("期間"));
        for (int i = 0; i < list.RowCount(); ++i)
            EXPECT_FALSE(list.Ticked(i));
        EXPECT_EQ(Shown(list), Printed("continuous", "period"));
        // After 1021 the list shows the event rows: the column 3 header changes and the rows match
        // the JSON's "event" array.
        window->OnCommand(1021);
        EXPECT_EQ(list.headerItem()->text(3), QStringLiteral("トリガ"));
        EXPECT_EQ(Shown(list), Printed("event", "trigger"));
        window->OnCommand(1022);
        EXPECT_EQ(Shown(list), Printed("history", "period"));
        EXPECT_GE(list.RowCount(), 1);
    }

    // Held through pointers because they are created in SetUpTestSuite and must live across every
    // test in the process; both start as nullptr below.
    static fs::path* dir;
    static nlohmann::json* listJson;
    test::RecordedNotice notice;
    std::unique_ptr<CCorvidDuoDlg> window;
};

fs::path* OpenFlowTest::dir = nullptr;
nlohmann::json* OpenFlowTest::listJson = nullptr;

TEST_F(OpenFlowTest, CommandLineSourceFillsTheListsAsTheCliPrintsThem)
{
    window->OpenPath(Card());
    // Opening from a path raises no notice on the demo card.
    EXPECT_TRUE(notice.shown.empty());
    ExpectListsAsPrinted();
    // Back to the continuous list before the screenshot, since ExpectListsAsPrinted ends on the
    // history list.
    window->OnCommand(1020);
    test::SaveScreenshot(*window, QStringLiteral("main-window-demo-lists.png"));
}

TEST_F(OpenFlowTest, OpenDialogPicksTheCardImage)
{
    QString prompt;
    bool okEnabled = false;
    // Uses a real CDirectoryDialog with the card preselected. The zero-delay timer fires once the
    // modal loop is running: it records whether OK is enabled, saves the picture and clicks the
    // button named "1", so DoModal returns without user input. ChosenPath carries the selection
    // back through path.
    window->chooseFolder = [&](const std::string& text, std::string& path) {
        CDirectoryDialog dialog(QString::fromStdString(text), notice, window.get());
        prompt = QString::fromStdString(text);
        dialog.SetInitialSelection(QString::fromStdString(Card()));
        QTimer::singleShot(0, &dialog, [&] {
            okEnabled = dialog.OkEnabled();
            test::SaveScreenshot(dialog, QStringLiteral("open-dialog.png"));
            dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        const int result = dialog.DoModal();
        path = dialog.ChosenPath();
        return result;
    };
    window->OnCommand(8000);
    EXPECT_EQ(prompt, QStringLiteral("SDカードまたは、バックアップフォルダを選択してください"));
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(window->SourcePath(), Card());
    ExpectListsAsPrinted();
}

TEST_F(OpenFlowTest, OpenDialogRefusesAFolderWithoutBackupFiles)
{
    // The hook answers 1 with the docs folder, which holds no backup files, so one error notice
    // appears and no source opens; answering 2 below adds no notice and opens nothing.
    window->chooseFolder = [&](const std::string&, std::string& path) {
        path = (*dir / "docs").string();
        return 1;
    };
    window->OnCommand(300);
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].first, QStringLiteral("エラー"));
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("有効なドライブまたはフォルダではありません。"));
    EXPECT_FALSE(window->State().sourceOpen);
    // Cancelling the chooser changes nothing.
    window->chooseFolder = [](const std::string&, std::string&) { return 2; };
    window->OnCommand(300);
    EXPECT_EQ(notice.shown.size(), 1u);
}

TEST_F(OpenFlowTest, TicksSurviveTabSwitchesAndSorting)
{
    window->OpenPath(Card());
    CRecordingList& list = *window->RecordingList();
    ASSERT_GE(list.RowCount(), 3);
    // Sort by No. descending first, so rows and recordings differ in position.
    window->SortByColumn(1);
    window->SortByColumn(1);
    ASSERT_EQ(list.Row(0).texts.no, std::to_string(list.RowCount()));
    list.SetTicked(0, true); // the last recording
    list.SetTicked(2, true);
    const std::string tickedA = list.Row(0).texts.no, tickedB = list.Row(2).texts.no;
    window->OnCommand(1021);
    EXPECT_EQ(window->ListKind(), kKindEvent);
    // The event list shows none of the continuous ticks.
    for (int i = 0; i < list.RowCount(); ++i)
        EXPECT_FALSE(list.Ticked(i));
    list.SetTicked(1, true);
    window->OnCommand(1020);
    std::set<std::string> ticked;
    for (const ShownRow& r : list.Rows())
        if (r.ticked)
            ticked.insert(r.texts.no);
    // Ticks follow recording numbers, not row positions: back on the continuous list the same two
    // numbers are ticked. The event list keeps its own tick on row 1 as well.
    EXPECT_EQ(ticked, (std::set<std::string>{tickedA, tickedB}));
    window->OnCommand(1021);
    EXPECT_TRUE(list.Ticked(1));
    EXPECT_FALSE(list.Ticked(0));

    // Select all and deselect swap their buttons.
    window->OnCommand(1110);
    for (int i = 0; i < list.RowCount(); ++i)
        EXPECT_TRUE(list.Ticked(i));
    EXPECT_FALSE(window->Control(1110)->isVisible());
    EXPECT_TRUE(window->Control(1111)->isVisible());
    window->OnCommand(1111);
    for (int i = 0; i < list.RowCount(); ++i)
        EXPECT_FALSE(list.Ticked(i));
    EXPECT_TRUE(window->Control(1110)->isVisible());
}

TEST_F(OpenFlowTest, HeaderClicksSortAndASecondClickReverses)
{
    window->OpenPath(Card());
    CRecordingList& list = *window->RecordingList();
    const int n = list.RowCount();
    ASSERT_GE(n, 3);
    // Clicks 5 px inside the section's left edge at half the header's height, through the header
    // viewport, so the header's own click handling is exercised rather than SortByColumn.
    auto click = [&](int column) {
        QHeaderView* header = list.header();
        const int x = header->sectionViewportPosition(column) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    auto periods = [&] {
        // Maps each shown row's No. text back to a recording index and reads the period from the
        // session source, so the order is checked on the underlying values, not the formatted
        // text.
        std::vector<int64_t> values;
        for (const ShownRow& r : list.Rows())
            values.push_back(window->Session().source.Period(kKindContinuous, size_t(RecordingIndexOfNo(r.texts.no))));
        return values;
    };
    auto times = [&] {
        std::vector<int64_t> values;
        for (const ShownRow& r : list.Rows())
            values.push_back(window->Session().source.StartTime(kKindContinuous, size_t(RecordingIndexOfNo(r.texts.no))));
        return values;
    };
    click(3); // period, shortest first
    std::vector<int64_t> p = periods();
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    // The strict check makes sure the card has different periods, so a sort that changed nothing
    // would still fail here.
    EXPECT_LT(p.front(), p.back());
    click(3);
    p = periods();
    EXPECT_TRUE(std::is_sorted(p.rbegin(), p.rend()));
    EXPECT_GT(p.front(), p.back());
    click(2); // start time, oldest first
    std::vector<int64_t> t = times();
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    click(2);
    t = times();
    EXPECT_TRUE(std::is_sorted(t.rbegin(), t.rend()));
    EXPECT_GT(t.front(), t.back());
    // On column 1 the first click puts "1" on top and the second puts n there.
    click(1);
    EXPECT_EQ(list.Row(0).texts.no, "1");
    click(1);
    EXPECT_EQ(list.Row(0).texts.no, std::to_string(n));
}

TEST_F(OpenFlowTest, LoadPutsTheTickedRowsInThePlaylistInRowOrder)
{
    window->OpenPath(Card());
    CRecordingList& list = *window->RecordingList();
    ASSERT_GE(list.RowCount(), 3);
    // No ticked row: the message, nothing loaded.
    window->OnCommand(1070);
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].first, QStringLiteral("ファイルの読み込み"));
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("ファイルを選択してください。"));
    EXPECT_FALSE(window->State().recordingLoaded);

    window->SortByColumn(2);
    // Newest first makes row order differ from recording index order; expected records indices in
    // row order, which the playlist must follow.
    window->SortByColumn(2); // newest first: row order differs from list order
    std::vector<uint16_t> expected;
    QStringList lines;
    for (int i = 0; i < 3; ++i) {
        list.SetTicked(i, true);
        const ShownRow row = list.Row(i);
        expected.push_back(static_cast<uint16_t>(RecordingIndexOfNo(row.texts.no)));
        lines << QString::fromStdString(PlaylistText(row.texts));
    }
    window->OnCommand(1070);
    // The playlist keeps row order, the box shows PlaylistText of each ticked row, and playback
    // starts at the first entry, selected at row 0.
    EXPECT_EQ(window->Playlist(), expected);
    ASSERT_EQ(window->PlaylistBox()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window->PlaylistBox()->item(i)->text(), lines[i]);
    EXPECT_TRUE(window->State().recordingLoaded);
    EXPECT_EQ(window->Session().currentIndex, expected.front());
    EXPECT_EQ(window->PlaylistBox()->currentRow(), 0);
    EXPECT_TRUE(window->PlaylistBox()->isVisible());
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(window->Control(1071)->isVisible());

    // The trigger display swaps the playlist for the trigger list.
    window->OnCommand(1024);
    EXPECT_TRUE(window->TriggerBox()->isVisible());
    EXPECT_FALSE(window->PlaylistBox()->isVisible());
    ASSERT_GE(window->TriggerBox()->count(), 1);
    if (window->Session().triggerLabels.empty()) {
        EXPECT_EQ(window->TriggerBox()->item(0)->text(), QStringLiteral("トリガーデータがありません"));
    }
    window->OnCommand(1024);
    EXPECT_TRUE(window->PlaylistBox()->isVisible());

    // 1071 unloads the recording and returns to the list while the source stays open.
    window->OnCommand(1071);
    EXPECT_FALSE(window->State().recordingLoaded);
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(window->State().sourceOpen);
}

TEST_F(OpenFlowTest, CancellingTheAnalysisReturnsToNoSource)
{
    window->OpenPath(Card());
    ASSERT_TRUE(window->State().sourceOpen);
    bool ran = false;
    // beforeJob receives the progress dialog before the analysis worker starts; the zero-delay
    // timer then fires inside the dialog's loop ahead of the worker's notices, so button "10010"
    // is clicked first. The second OpenPath is therefore cancelled, leaving no source, no model,
    // an empty hidden list, the plain title and no notice.
    window->beforeJob = [&](CComProgDLG& progress) {
        ran = true;
        // Queued before the worker starts, so the click comes before its notices.
        QTimer::singleShot(0, &progress, [&progress] {
            test::SaveScreenshot(progress, QStringLiteral("open-progress.png"));
            progress.findChild<QPushButton*>(QStringLiteral("10010"))->click();
        });
    };
    window->OpenPath(Card());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window->State().sourceOpen);
    EXPECT_EQ(window->State().model, kModelNone);
    EXPECT_EQ(window->RecordingList()->RowCount(), 0);
    EXPECT_FALSE(window->RecordingList()->isVisible());
    EXPECT_TRUE(notice.shown.empty());
    EXPECT_EQ(window->Title(), QStringLiteral("Corvid Mono"));
}

TEST_F(OpenFlowTest, PasswordIsAskedOnceAndAWrongOneResetsToNoSource)
{
    const std::string card = (*dir / "password.img").string();
    // A sparse copy of the demo card gets a password through the CLI; the hook below types `typed`
    // into field "18010" and clicks "2" when it is empty, "1" otherwise.
    ASSERT_EQ(std::system(("cp --sparse=always \"" + Card() + "\" \"" + card + "\"").c_str()), 0);
    ASSERT_EQ(std::system(("\"" + std::string(CORVID_CLI) + "\" settings \"" + card +
                           "\" --set password=4321 --yes >/dev/null 2>&1")
                              .c_str()),
              0);
    int asked = 0;
    std::string typed;
    window->runPasswordDialog = [&](CPasswdDLG& dialog) {
        ++asked;
        QTimer::singleShot(0, &dialog, [&dialog, &typed] {
            dialog.findChild<QLineEdit*>(QStringLiteral("18010"))->setText(QString::fromStdString(typed));
            if (typed == "4321")
                test::SaveScreenshot(dialog, QStringLiteral("password-dialog.png"));
            dialog.findChild<QPushButton*>(QString::fromLatin1(typed.empty() ? "2" : "1"))->click();
        });
        return dialog.DoModal();
    };
    // Cancelled: nothing changes (the demo card stays open).
    window->OpenPath(Card());
    // An empty entry clicks "2": the demo card opened just before stays open and no notice
    // appears.
    typed = "";
    window->OpenPath(card);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->State().sourceOpen);
    EXPECT_EQ(window->SourcePath(), Card());
    EXPECT_TRUE(notice.shown.empty());

    // A wrong entry gives one error notice and drops the window to no source.
    typed = "1234";
    window->OpenPath(card);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].first, QStringLiteral("エラー"));
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("パスワードが間違っています。"));
    EXPECT_FALSE(window->State().sourceOpen);
    EXPECT_EQ(window->State().model, kModelNone);

    typed = "4321";
    window->OpenPath(card);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(window->State().sourceOpen);
    // The open card is not asked again.
    window->OpenPath(card);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(window->State().sourceOpen);
    fs::remove(card);
}

// An image file's going away is announced by no device event: the window looks for it
// by itself, whether or not a device monitor runs.
TEST_F(OpenFlowTest, AnImageFileThatGoesAwayIsNoticedWithoutBeingAsked)
{
    const std::string card = (*dir / "vanishing.img").string();
    ASSERT_EQ(std::system(("cp --sparse=always \"" + Card() + "\" \"" + card + "\"").c_str()), 0);
    // QTRY_VERIFY spins the event loop for up to 5 s, so the window's own check can notice the
    // deleted file and post exactly one removal notice.
    window->OpenPath(card);
    ASSERT_TRUE(window->State().sourceOpen);
    fs::remove(card);
    QTRY_VERIFY_WITH_TIMEOUT(!window->State().sourceOpen, 5000);
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("SDカードが抜かれました。"));
}

TEST_F(OpenFlowTest, RemovedCardIsToldOnceAndResetsToNoSource)
{
    const std::string card = (*dir / "removable.img").string();
    ASSERT_EQ(std::system(("cp --sparse=always \"" + Card() + "\" \"" + card + "\"").c_str()), 0);
    window->OpenPath(card);
    ASSERT_TRUE(window->State().sourceOpen);
    // With the file still present the check changes nothing; after deletion two calls still give a
    // single notice, since the first already resets to no source.
    window->CheckCardPresent(); // still there
    EXPECT_TRUE(window->State().sourceOpen);
    EXPECT_TRUE(notice.shown.empty());
    fs::remove(card);
    window->CheckCardPresent();
    window->CheckCardPresent();
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].first, QStringLiteral("エラー"));
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("SDカードが抜かれました。"));
    EXPECT_FALSE(window->State().sourceOpen);
    EXPECT_FALSE(window->State().sourceIsCard);
    EXPECT_EQ(window->Title(), QStringLiteral("Corvid Mono"));
}

TEST(PasswdDLG, PromptHiddenEntryAndCardRemoval)
{
    CPasswdDLG dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("パスワード"));
    EXPECT_EQ(dialog.Prompt(), QStringLiteral("SDカードのパスワードを入力してください。"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("18010"))->echoMode(), QLineEdit::Password);
    // Posted once the modal loop runs, the card-removed message ends DoModal with 2 without any
    // button being clicked.
    QTimer::singleShot(0, &dialog, [&dialog] {
        QCoreApplication::postEvent(&dialog, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
    });
    EXPECT_EQ(dialog.DoModal(), 2);
}

} // namespace
} // namespace corvid
