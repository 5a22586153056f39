// The export dialogs driven through the window: the tool buttons greyed until their
// export can work, each dialog's main path to a file that an outside reader accepts
// (JPEGs for djpeg, an AVI for ffprobe, KML for ogrinfo, a backup folder for
// `corvid list`), each refusal with its message, the frame shown again afterwards,
// card removal closing the dialog, and screenshots of the dialogs in the dark look.
#include "app/CorvidDuoDlg.h"
#include "jobs/BackupDLG.h"
#include "jobs/ComProgDLG.h"
#include "jobs/LogCvtDLG.h"
#include "jobs/MovCvtDLG.h"
#include "jobs/PicCvtDLG.h"
#include "platform/Messages.h"
#include "ui/MessageEvent.h"
#include "ui/RecordingList.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// A continuous recording of 10 s at 5 frames per second with sound and a GPS track,
// and a history recording of 30 log records with fixes.
const char* kScenario = R"({
  "model": 30, "cardId": "CARD-X", "deviceId": "K22-0011",
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [25, 25], "rate": 5, "keyInterval": 10,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [120, -50, 1000]},
               {"t": 10, "lat": 35.69, "lon": 139.77, "speed": 42, "heading": 100, "acc": [300, -5, 980]}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 10:00:00", "records": 30,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90},
               {"t": 30, "lat": 35.69, "lon": 139.77, "speed": 42, "heading": 100}]}]}
})";

// Answers every question with `answer` and keeps what was said.
struct ScriptedPrompt : IUserPrompt {
    // Returned from every Ask; a test sets it to false to answer "No", as the overwrite case does.
    bool answer = true;
    // Each Tell adds one entry, so a refusal that shows a single message leaves exactly one entry;
    // the cases clear this before each run.
    std::vector<std::string> told;   // "caption: text"
    std::vector<std::string> asked;
    // The third argument is ignored; the question is recorded in the same "caption: text" form
    // that the tests compare whole.
    bool Ask(const std::string& caption, const std::string& text, bool) override
    {
        asked.push_back(caption + ": " + text);
        return answer;
    }
    void Tell(const std::string& caption, const std::string& text) override { told.push_back(caption + ": " + text); }
};

using test::WaitFor;

// The folder is created first so that saving into it cannot fail on a missing directory. The image
// is written both there and through test::SaveScreenshot, and the fixed path is returned.
QString Shot(QWidget& widget, const QString& name)
{
    fs::create_directories("/work/shots/exports");
    const QString path = QStringLiteral("/work/shots/exports/") + name;
    widget.grab().save(path, "PNG");
    test::SaveScreenshot(widget, name);
    return path;
}

template <typename T>
T* Find(QWidget& dialog, int id)
{
    // Controls are found by an object name equal to the decimal id. EXPECT is used because
    // ASSERT_* works only in void functions, so the caller receives null when the control is
    // absent; the id is streamed so a failure names it.
    T* widget = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

class ExportDialogsTest : public testing::Test {
protected:
    // The card is built once for the whole suite and shared by every test through the static
    // member, then removed after the last test.
    static void SetUpTestSuite() { card.Build(kScenario, "exports"); }
    static void TearDownTestSuite() { card.Remove(); }

    void SetUp() override
    {
        // Each test gets fresh folders; "out" is made here because the export driver points every
        // dialog at it.
        dir = test::WindowFolders("exports");
        fs::create_directories(dir / "out");
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir), notice);
        // The stub is installed before InitDialog, so every check from then on uses it instead of
        // the network.
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->SetSoundSink(nullptr);
        window->show();
        // Every test in this suite starts with the suite card open; the ASSERT stops a test whose
        // card failed to open.
        window->OpenPath(card.String());
        ASSERT_TRUE(window->State().sourceOpen);
    }
    void TearDown() override
    {
        // The window is destroyed first, so its teardown runs while its folders still exist.
        window.reset();
        fs::remove_all(dir);
    }

    void Start(uint8_t kind, uint32_t frame = 0)
    {
        std::string error;
        // An ASSERT in this void helper only leaves the helper; the calling test carries on after
        // a failure.
        ASSERT_TRUE(window->StartAt(kind, 0, frame, false, error)) << error;
        // Waiting for the requested frame to be loaded means that an export started next sees that
        // frame as the shown one.
        ASSERT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == frame; }));
    }

    // Runs export command `id` with `drive` acting on the dialog (filling it, pressing
    // start); returns what the dialog ended with.
    int Export(int id, const std::function<void(CExportDialog&)>& drive)
    {
        // This stays -1 when the command opens no dialog, for example when it is greyed.
        int ended = -1;
        // The hook replaces the modal run, so `drive` fills and presses the dialog synchronously
        // inside OnCommand.
        window->runExportDialog = [&](CExportDialog& dialog) {
            dialog.SetPrompt(&prompt);
            dialog.beforeJob = [](CComProgDLG& progress) { progress.SetDoneNotice({}); };
            // Every dialog starts on the per-test out folder; cases that test a bad folder
            // override this inside `drive`.
            dialog.SetFolder((dir / "out").string());
            drive(dialog);
            // A dialog that was neither accepted nor rejected reports 0, which is mapped to 2. A
            // refusal that keeps the dialog open therefore ends with 2, while a finished export
            // returns 1.
            ended = dialog.result() == 0 ? 2 : dialog.result();
            return ended;
        };
        window->OnCommand(id);
        // The hook is cleared so that a later OnCommand does not drive a dialog with a stale
        // callback.
        window->runExportDialog = nullptr;
        return ended;
    }

    static void Press(CExportDialog& dialog, int id)
    {
        auto* button = Find<QAbstractButton>(dialog, id);
        // Requiring the button to be enabled makes a greyed start button fail the test instead of
        // making the click silently do nothing.
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    }

    bool ButtonEnabled(int id) const { return window->Control(id)->isEnabled(); }

    // The card is shared by all tests; it is built in SetUpTestSuite and removed in
    // TearDownTestSuite.
    static inline test::SuiteCard card;
    fs::path dir;
    test::RecordedNotice notice;
    ScriptedPrompt prompt;
    std::unique_ptr<CCorvidDuoDlg> window;
};


TEST_F(ExportDialogsTest, ButtonsAndMenuItemsAreGreyedUntilTheirExportCanWork)
{
    // An open card: only the backup can work.
    EXPECT_FALSE(ButtonEnabled(8002));
    EXPECT_FALSE(ButtonEnabled(8004));
    EXPECT_TRUE(ButtonEnabled(8005));
    EXPECT_FALSE(ButtonEnabled(8006));
    // Once continuous playback is running, the still and movie buttons come on, while 8006 stays
    // greyed until a history recording is started below.
    Start(kKindContinuous);
    EXPECT_TRUE(ButtonEnabled(8002));
    EXPECT_TRUE(ButtonEnabled(8004));
    EXPECT_FALSE(ButtonEnabled(8006));
    // The caller owns the built menu, which the unique_ptr deletes.
    std::unique_ptr<QMenu> tools(window->BuildMenu(203));
    EXPECT_TRUE(tools->findChild<QAction*>(QStringLiteral("373"))->isEnabled());
    EXPECT_FALSE(tools->findChild<QAction*>(QStringLiteral("374"))->isEnabled());
    // The menu is never shown, so it is sized explicitly so that grab() produces a real image.
    tools->adjustSize();
    Shot(*tools, QStringLiteral("menu-tools.png"));
    // A greyed command reached by its number does nothing.
    bool opened = false;
    // The stub marks any dialog that opens; `opened` staying false proves that 374 was refused
    // before a dialog was made.
    window->runExportDialog = [&](CExportDialog&) { opened = true; return 2; };
    window->OnCommand(374);
    EXPECT_FALSE(opened);
    // After command 1071, the still button checked next is greyed again.
    window->OnCommand(1071);
    EXPECT_FALSE(ButtonEnabled(8002));
    Start(kKindHistory);
    EXPECT_TRUE(ButtonEnabled(8006));
    EXPECT_FALSE(ButtonEnabled(8004));
}

TEST_F(ExportDialogsTest, StillWritesTheShownFrameAndASeriesThatDjpegReads)
{
    Start(kKindContinuous, 7);
    // The shown frame: frame 7 of 50 at 5 per second is 10:00:01, file number 08.
    const int shown = Export(8002, [&](CExportDialog& d) {
        // The default choice 11020 leaves the seconds field disabled; the series case below
        // enables it by clicking 11021.
        EXPECT_TRUE(Find<QRadioButton>(d, 11020)->isChecked());
        EXPECT_FALSE(Find<QLineEdit>(d, 11011)->isEnabled());
        Shot(d, QStringLiteral("still-dialog.png"));
        Press(d, 11000);
    });
    EXPECT_EQ(shown, 1);
    const fs::path one = dir / "out" / "20240501_100001_08.jpg";
    ASSERT_TRUE(fs::exists(one)) << testing::PrintToString(prompt.told);
    // The head of djpeg's PNM output is its header, which holds the width and height checked next.
    const test::CommandResult djpeg = test::RunCommand("djpeg -pnm '" + one.string() + "' | head -c 20");
    EXPECT_EQ(djpeg.status, 0);
    EXPECT_NE(djpeg.out.find("1920 960"), std::string::npos) << djpeg.out;
    // The window shows the same frame again, stopped.
    EXPECT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == 7; }));
    // The folder the dialog used is kept as the window's output folder.
    EXPECT_EQ(window->OutputFolder(), (dir / "out").string());

    // A series of 2 seconds at one picture a second: frames 7 and 12.
    const int series = Export(8002, [&](CExportDialog& d) {
        Find<QRadioButton>(d, 11021)->click();
        EXPECT_TRUE(Find<QLineEdit>(d, 11011)->isEnabled());
        Find<QLineEdit>(d, 11011)->setText(QStringLiteral("2"));
        auto* rate = Find<QComboBox>(d, 11030);
        // The first rate offered matches the recording's 5 frames a second.
        ASSERT_EQ(rate->itemText(0), QStringLiteral("5コマ/秒"));
        rate->setCurrentIndex(rate->findText(QStringLiteral("1コマ/秒")));
        Press(d, 11000);
    });
    EXPECT_EQ(series, 1);
    // The second picture is frame 7 + 5 = 12. 12/5 = 2.4 s gives 10:00:02, and the file number is
    // frame + 1 = 13.
    const fs::path second = dir / "out" / "20240501_100002_13.jpg";
    EXPECT_TRUE(fs::exists(second));
    // -fast decodes quickly with the output discarded; only the exit status matters.
    EXPECT_EQ(test::RunCommand("djpeg -fast -pnm '" + second.string() + "' > /dev/null").status, 0);
}

TEST_F(ExportDialogsTest, StillRefusesAMissingFolderAndNoSeconds)
{
    Start(kKindContinuous);
    const struct {
        const char* folder;
        const char* seconds;
        const char* told;
    } cases[] = {
        {"missing", "1", "エラー: 指定したフォルダが存在していません。"},
        {"out", "0", "エラー: 有効な数値を入力してください。"},
        {"out", "x", "エラー: 有効な数値を入力してください。"},
    };
    // Every case must be refused with exactly one message and no file; the final is_empty check
    // covers all the cases together.
    for (const auto& c : cases) {
        prompt.told.clear();
        const int ended = Export(8002, [&](CExportDialog& d) {
            d.SetFolder((dir / c.folder).string());
            Find<QRadioButton>(d, 11021)->click();
            Find<QLineEdit>(d, 11011)->setText(QString::fromUtf8(c.seconds));
            Press(d, 11000);
        });
        EXPECT_EQ(ended, 2) << c.folder;
        ASSERT_EQ(prompt.told.size(), 1u);
        EXPECT_EQ(prompt.told[0], c.told);
    }
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(ExportDialogsTest, MovieWritesAnAviThatFfprobeReads)
{
    Start(kKindContinuous, 4);
    const int ended = Export(8004, [&](CExportDialog& d) {
        // The default name is taken from the recording's start time.
        EXPECT_EQ(Find<QLineEdit>(d, 13010)->text(), QStringLiteral("20240501_100000"));
        EXPECT_TRUE(Find<QCheckBox>(d, 13040)->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(d, 13044)->isChecked());
        // One day: the date pickers are disabled.
        EXPECT_FALSE(Find<QWidget>(d, 13100)->isEnabled());
        // Choosing 1 frame a second and ticking 13044 comes before start, so the conversion runs
        // with these settings.
        Find<QComboBox>(d, 13030)->setCurrentIndex(Find<QComboBox>(d, 13030)->findText(QStringLiteral("1コマ/秒")));
        Find<QCheckBox>(d, 13044)->setChecked(true);
        Shot(d, QStringLiteral("movie-dialog.png"));
        Press(d, 13000);
    });
    EXPECT_EQ(ended, 1) << testing::PrintToString(prompt.told);
    // The long-conversion question was asked, nothing else.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].find("長い時間"), std::string::npos);
    const fs::path avi = dir / "out" / "20240501_100000_001.avi";
    ASSERT_TRUE(fs::exists(avi));
    // ffprobe reports the streams as JSON, and the first stream is expected to be 1920x960 MJPEG.
    const test::CommandResult probe = test::RunCommand(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of json '" + avi.string() + "'");
    ASSERT_EQ(probe.status, 0) << probe.err;
    const nlohmann::json streams = nlohmann::json::parse(probe.out)["streams"];
    ASSERT_GE(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], "mjpeg");
    EXPECT_EQ(streams[0]["width"], 1920);
    EXPECT_EQ(streams[0]["height"], 960);
    EXPECT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == 4; }));
}

TEST_F(ExportDialogsTest, MovieRefusesBadNamesAndAnEmptySection)
{
    Start(kKindContinuous);
    // 240 characters trips the too-long check, while "movie" passes it.
    const std::string longName(240, 'a');
    const struct {
        std::string folder, name;
        bool swapSection;
        const char* told;
    } cases[] = {
        {"missing", "movie", false, "エラー: 指定したフォルダが存在していません。"},
        {"out", "bad*name", false, "エラー: ファイル名に利用できない文字が含まれています。"},
        {"out", "a/b", false, "エラー: ファイル名に利用できない文字が含まれています。"},
        {"out", longName, false, "エラー: ファイル名が長すぎます。"},
        {"out", "movie", true, "動画変換: 変換区間の終了時間は\n開始時間より大きくしてください。"},
    };
    for (const auto& c : cases) {
        prompt.told.clear();
        const int ended = Export(8004, [&](CExportDialog& d) {
            d.SetFolder((dir / c.folder).string());
            Find<QLineEdit>(d, 13010)->setText(QString::fromStdString(c.name));
            if (c.swapSection) {
                // The cast holds because command 8004 opens the movie dialog, as the earlier test
                // shows.
                auto* movie = static_cast<CMovCvtDLG*>(&d);
                auto* end = Find<QTimeEdit>(d, 13103);
                // Setting the end to the section's start time makes the section empty: the end is
                // not greater than the start, so the dialog refuses it.
                end->setTime(QDateTime::fromSecsSinceEpoch(movie->SectionStart()).time());
            }
            Press(d, 13000);
        });
        EXPECT_EQ(ended, 2) << c.name;
        ASSERT_EQ(prompt.told.size(), 1u) << c.name;
        EXPECT_EQ(prompt.told[0], c.told);
    }
    // An existing first file: "No" keeps the dialog and the file.
    std::ofstream(dir / "out" / "movie_001.avi") << "keep";
    // Answering "No" to the overwrite question must leave the dialog unfinished and the file
    // content unchanged.
    prompt.answer = false;
    prompt.asked.clear();
    Export(8004, [&](CExportDialog& d) {
        Find<QLineEdit>(d, 13010)->setText(QStringLiteral("movie"));
        Press(d, 13000);
    });
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "動画変換: 同じ名前のファイルが存在します。\n上書きしますか?");
    EXPECT_EQ(test::ReadWhole(dir / "out" / "movie_001.avi"), "keep");
}

TEST_F(ExportDialogsTest, LogWritesKmlThatOgrinfoReadsAndSaysWhenNothingOpensIt)
{
    Start(kKindHistory);
    std::string opened;
    const int ended = Export(8006, [&](CExportDialog& d) {
        EXPECT_EQ(Find<QLineEdit>(d, 15010)->text(), QStringLiteral("KV_20240501_100000"));
        EXPECT_EQ(Find<QLineEdit>(d, 15100)->text(), QStringLiteral("10"));
        // The stub records the path and reports that no program handles it, which drives the
        // warning checked below without launching anything.
        static_cast<CLogCvtDLG&>(d).openDocument = [&](const std::string& path) {
            opened = path;
            return DocumentOpen::NoHandler;
        };
        Shot(d, QStringLiteral("log-dialog.png"));
        Press(d, 15000);
    });
    EXPECT_EQ(ended, 1);
    const fs::path kml = dir / "out" / "KV_20240501_100000.kml";
    EXPECT_EQ(opened, kml.string());
    ASSERT_EQ(prompt.told.size(), 1u);
    EXPECT_EQ(prompt.told[0], "警告: Google Earthを起動できませんでした。\n"
                              "「.kml」ファイルを開くプログラムが登録されていません。\nGoogle Earth等をインストールしてください。");
    const test::CommandResult info = test::RunCommand("ogrinfo -ro -al -so '" + kml.string() + "'");
    ASSERT_EQ(info.status, 0) << info.err;
    // The KML carries both the point layer and the route layer that ogrinfo lists.
    EXPECT_NE(info.out.find("ポイント"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("ルート"), std::string::npos) << info.out;
    // Points every 10th of 30 fixes: 3 features.
    EXPECT_NE(info.out.find("Feature Count: 3"), std::string::npos) << info.out;
}

TEST_F(ExportDialogsTest, LogRefusesOutOfRangeValuesAndBadNames)
{
    Start(kKindHistory);
    const struct {
        const char *name, *density, *told;
    } cases[] = {
        {"track", "32", "エラー: 有効な数値を入力してください。"},
        {"track", "abc", "エラー: 有効な数値を入力してください。"},
        {"tr?ck", "10", "エラー: ファイル名に利用できない文字が含まれています。"},
    };
    for (const auto& c : cases) {
        prompt.told.clear();
        const int ended = Export(8006, [&](CExportDialog& d) {
            Find<QLineEdit>(d, 15010)->setText(QString::fromUtf8(c.name));
            Find<QLineEdit>(d, 15100)->setText(QString::fromUtf8(c.density));
            Press(d, 15000);
        });
        EXPECT_EQ(ended, 2);
        ASSERT_EQ(prompt.told.size(), 1u);
        EXPECT_EQ(prompt.told[0], c.told);
    }
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(ExportDialogsTest, BackupOfATickedRecordingMakesAFolderThatCorvidListReads)
{
    // Tick the continuous recording in the list on show.
    window->RecordingList()->SetTicked(0, true);
    std::string written;
    const int ended = Export(8005, [&](CExportDialog& d) {
        auto* backup = static_cast<CBackupDLG*>(&d);
        EXPECT_EQ(Find<QListWidget>(d, 14061)->count(), 1);
        EXPECT_EQ(Find<QListWidget>(d, 14062)->count(), 0);
        // The shown size text must match the sizes model's text for the selection.
        EXPECT_EQ(backup->SizeText().toStdString(), backup->Sizes().SelectedText());
        Shot(d, QStringLiteral("backup-dialog.png"));
        Press(d, 14000);
        // Written is read after the press, while the dialog still exists, and gives the backup
        // folder that was created.
        written = backup->Written();
    });
    EXPECT_EQ(ended, 1) << testing::PrintToString(prompt.told);
    ASSERT_FALSE(written.empty());
    const test::CommandResult list =
        test::RunCommand(std::string("'") + CORVID_CLI + "' list '" + written + "' --json");
    ASSERT_EQ(list.status, 0) << list.err;
    const nlohmann::json rows = nlohmann::json::parse(list.out);
    EXPECT_EQ(rows["continuous"].size(), 1u);
    EXPECT_EQ(rows["history"].size(), 0u);
}

TEST_F(ExportDialogsTest, BackupRefusesEachBadStartWithItsMessage)
{
    // The folder exists, so the existence check passes and the refusal comes from the '*' in its
    // name.
    fs::create_directories(dir / "bad*dir");
    const struct {
        std::string folder;
        bool tick;
        bool noSpace;
        const char* told;
    } cases[] = {
        {"", true, false, "バックアップ: フォルダを選択してください。"},
        {(dir / "missing").string(), true, false, "エラー: 指定したフォルダが存在していません。"},
        {(dir / "bad*dir").string(), true, false, "エラー: ファイル名に利用できない文字が含まれています。"},
        {(dir / "out").string(), true, true, "バックアップ: 保存先の空き容量が不足しています。"},
        {(dir / "out").string(), false, false, "バックアップ: 記録できるデータがありません。"},
        {card.String(), true, false, "バックアップ: データのあるSDカード以外を選択してください。"},
    };
    for (const auto& c : cases) {
        // The tick is set per case; the "no data" case unticks row 0.
        window->RecordingList()->SetTicked(0, c.tick);
        prompt.told.clear();
        const int ended = Export(8005, [&](CExportDialog& d) {
            d.SetFolder(c.folder);
            if (c.noSpace)
                static_cast<CBackupDLG&>(d).freeSpace = [](const std::string&, uint64_t& free) {
                    free = 1024;
                    return true;
                };
            Press(d, 14000);
        });
        EXPECT_EQ(ended, 2) << c.folder;
        ASSERT_EQ(prompt.told.size(), 1u) << c.folder;
        EXPECT_EQ(prompt.told[0], c.told);
    }
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(ExportDialogsTest, CardRemovalClosesTheOpenDialog)
{
    Start(kKindContinuous);
    const struct {
        int command;
        int result;
    } cases[] = {{8005, kBackupCardRemoved}, {8004, 2}, {8002, 2}};
    for (const auto& c : cases) {
        int ended = -1;
        window->runExportDialog = [&](CExportDialog& dialog) {
            // A zero-delay timer fires only once DoModal's event loop is running, so the removal
            // message reaches the dialog while it is modal.
            QTimer::singleShot(0, &dialog, [&dialog] {
                QCoreApplication::postEvent(&dialog, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
            });
            // This case uses the real modal run instead of the synchronous driver.
            ended = dialog.DoModal();
            return ended;
        };
        window->OnCommand(c.command);
        EXPECT_EQ(ended, c.result) << c.command;
    }
}

} // namespace
} // namespace corvid
