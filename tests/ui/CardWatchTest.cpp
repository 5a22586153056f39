// Cards coming and going as udisks2 announces them: the open card's removal resets the
// window at once (during playback too) and reaches a running job through its progress
// dialog, other devices and partitions change nothing, and the folder chooser's SD
// card list follows inserted cards without being asked.
#include "app/CardWatch.h"
#include "app/CorvidDuoDlg.h"
#include "app/DirectoryDialog.h"
#include "jobs/ComProgDLG.h"
#include "jobs/JobContext.h"
#include "jobs/JobKinds.h"
#include "card/CardMedium.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace corvid {
namespace {

namespace fs = std::filesystem;

class WaitingJob : public IJob {
public:
    uint8_t Run(JobContext& context) override
    {
        for (;;) {
            const uint8_t code = context.CheckCancel();
            if (code != kDone) {
                seen = code;
                return code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::atomic<int> seen{0};
};

const QString kRemovedText = QStringLiteral("SDカードが抜かれました。");

class CardWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_FALSE(test::DemoCard(&error).empty()) << error;
        dir = test::WindowFolders("watch");
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->show();
        window->OpenPath(test::DemoCard().string());
        ASSERT_TRUE(window->State().sourceOpen);
        ASSERT_TRUE(window->State().sourceIsCard);
        // The demo card is an image file; here it stands for the card in /dev/sdz.
        window->WatchedCard().WatchDevice(window->SourcePath(), "/dev/sdz");
    }
    void TearDown() override
    {
        window.reset();
        fs::remove_all(dir);
    }
    static void Deliver(DeviceEvent::Kind kind, const char* device)
    {
        CCardWatch::Instance()->Deliver({kind, device});
    }

    fs::path dir;
    test::RecordedNotice notice;
    std::unique_ptr<CCorvidDuoDlg> window;
};

TEST_F(CardWatchTest, OnlyTheOpenCardsDiskGoingAwayIsARemoval)
{
    struct Case {
        DeviceEvent::Kind kind;
        const char* device;
    };
    // A partition read again (a format), another card, a card arriving: nothing happens.
    for (const Case& c : {Case{DeviceEvent::Removed, "/dev/sdz1"}, Case{DeviceEvent::Removed, "/dev/sdy"},
                          Case{DeviceEvent::Added, "/dev/sdz"}, Case{DeviceEvent::Removed, "/dev/sdz9"}}) {
        Deliver(c.kind, c.device);
        EXPECT_TRUE(window->State().sourceOpen) << c.device;
    }
    EXPECT_TRUE(notice.shown.empty());

    Deliver(DeviceEvent::Removed, "/dev/sdz");
    Deliver(DeviceEvent::Removed, "/dev/sdz");
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].first, QStringLiteral("エラー"));
    EXPECT_EQ(notice.shown[0].second, kRemovedText);
    EXPECT_FALSE(window->State().sourceOpen);
    EXPECT_FALSE(window->State().sourceIsCard);
    EXPECT_EQ(window->Title(), QStringLiteral("Corvid Mono"));
}

TEST_F(CardWatchTest, RemovalDuringPlaybackClosesTheRecordingAtOnce)
{
    std::string error;
    ASSERT_TRUE(window->StartAt(kKindContinuous, 0, 0, true, error)) << error;
    ASSERT_TRUE(window->State().recordingLoaded);
    Deliver(DeviceEvent::Removed, "/dev/sdz");
    EXPECT_FALSE(window->State().recordingLoaded);
    EXPECT_FALSE(window->State().sourceOpen);
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].second, kRemovedText);
}

TEST_F(CardWatchTest, RemovalDuringAJobEndsTheJobThenResets)
{
    WaitingJob job;
    CComProgDLG progress(window.get());
    progress.Setup(job, kJobListLoad, true);
    bool toldDuringJob = true;
    QTimer::singleShot(20, &progress, [&] {
        Deliver(DeviceEvent::Removed, "/dev/sdz");
        // The window waits for the job before it says anything or resets.
        toldDuringJob = !notice.shown.empty() || !window->State().sourceOpen;
    });
    EXPECT_EQ(progress.DoModal(), kCardRemoved);
    EXPECT_EQ(job.seen.load(), kCardRemoved);
    EXPECT_FALSE(toldDuringJob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice.shown.empty(); }, 5000));
    EXPECT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].second, kRemovedText);
    EXPECT_FALSE(window->State().sourceOpen);
}

TEST(CardChooser, InsertedCardAppearsWithoutRefresh)
{
    test::RecordedNotice notice;
    CDirectoryDialog dialog(QStringLiteral("SDカードまたは、バックアップフォルダを選択してください"), notice);
    std::vector<CardDrive> present;
    dialog.SetCardLister([&] { return present; });
    EXPECT_TRUE(dialog.CardPaths().isEmpty());

    CardDrive card;
    card.device = "/dev/sdz";
    card.openPath = "/media/driver/RERUVOZA1";
    card.text = "/dev/sdz (7.9 GB) Card Reader sdz1 RERUVOZA1 /media/driver/RERUVOZA1";
    present.push_back(card);
    CCardWatch::Instance()->Deliver({DeviceEvent::Added, "/dev/sdz"});
    EXPECT_EQ(dialog.CardPaths(), QStringList{QStringLiteral("/media/driver/RERUVOZA1")});
    EXPECT_EQ(dialog.findChild<QListWidget*>(QStringLiteral("cards"))->item(0)->text(),
              QString::fromStdString(card.text));
    dialog.show();
    test::SaveScreenshot(dialog, QStringLiteral("chooser-card-inserted.png"));

    present.clear();
    CCardWatch::Instance()->Deliver({DeviceEvent::Removed, "/dev/sdz"});
    EXPECT_TRUE(dialog.CardPaths().isEmpty());
}

TEST(CardChooser, SaysWhyTheSystemAsksBeforeItAsks)
{
    test::RecordedNotice notice;
    CDirectoryDialog dialog(QStringLiteral("SDカードまたは、バックアップフォルダを選択してください"), notice);
    // The demo card image stands for a disk node this user may not read.
    const std::string disk = test::DemoCard().string();
    CardDrive card;
    card.device = "/dev/sdz";
    card.openPath = disk;
    card.text = "/dev/sdz (7.9 GB) Card Reader sdz1 RERUVOZA1, sdz2";
    dialog.SetCardLister([&] { return std::vector<CardDrive>{card}; });
    dialog.SetDoorCheck([&](const std::string& path) { return path == disk; });
    QString noteWhenProbed = QStringLiteral("not probed");
    dialog.SetProbe([&](const std::string&) {
        noteWhenProbed = dialog.AccessNote();
        return ProbeResult{kProbeUsable, "", 7948206080ull};
    });
    dialog.show();
    dialog.findChild<QListWidget*>(QStringLiteral("cards"))->setCurrentRow(0);
    // The note stood in the window when the card was opened (the system's prompt comes then).
    EXPECT_EQ(noteWhenProbed, QString::fromUtf8(kCardDoorNote));
    EXPECT_EQ(dialog.AccessNote(), QString::fromUtf8(kCardDoorNote));
    EXPECT_TRUE(dialog.OkEnabled());
    test::SaveScreenshot(dialog, QStringLiteral("chooser-door-note.png"));

    // A folder needs no door: no note.
    dialog.SelectPath(QString::fromStdString(fs::temp_directory_path().string()));
    EXPECT_TRUE(dialog.AccessNote().isEmpty());
}

} // namespace
} // namespace corvid
