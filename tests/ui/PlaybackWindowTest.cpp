// Playback in the window, driven through its real buttons, bar, lists and picture:
// the transport modes and speed texts, steps, the position bar, the trigger jump
// (random access onto a picture between key pictures), the picture's drag, wheel and
// menu, night mode, the view state file, sound-paced play and closing while playing.
#include "app/CorvidDuoDlg.h"
#include "playback/PlayMode.h"
#include "playback/SoundSink.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/PSliderCtrl.h"
#include "ui/PictureView.h"
#include "ui/UserNotice.h"
#include "playback/HandSoundSink.h"
#include "playback/PlaybackFixture.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// A continuous recording of 1280×640 pictures at 5 frames per second with a key
// picture every 10 frames and sound; an event recording with an impact; a history
// recording of 20 log records whose pictures are every fifth continuous frame.
const char* kScenario = R"({
  "model": 30, "cardId": "CARD-P", "deviceId": "K22-0009",
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [50, 50, 50], "rate": 5, "keyInterval": 10,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [120, -50, 1000]},
               {"t": 30, "lat": 35.69, "lon": 139.77, "speed": 42, "heading": 100, "acc": [999, -5, 980]}]}]},
  "event": {"recordings": [
    {"kind": 2, "start": "2024-05-01 11:00:00", "segments": [25, 25], "rate": 5, "keyInterval": 10,
     "events": [{"segment": 1, "record": 0, "at": 7, "trigger": 1}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 10:00:00", "records": 20,
     "pictures": {"area": "continuous", "recording": 0, "firstFrame": 0, "step": 5}}]}
})";

using test::WaitFor;

// Mean absolute difference of two pictures of the same size, per channel.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 1e9;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

long MarkOfPicture(const CPlaybackPicture& picture)
{
    return test::MarkOf(picture);
}

class PlaybackWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { card.Build(kScenario, "playback-window"); }
    static void TearDownTestSuite() { card.Remove(); }

    void SetUp() override
    {
        dir = test::WindowFolders("play");
        Open();
    }
    void TearDown() override
    {
        window.reset();
        fs::remove_all(dir);
    }

    // A window on the test card; sink null plays without sound.
    void Open(std::unique_ptr<ISoundSink> sink = nullptr)
    {
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->SetSoundSink(std::move(sink));
        window->show();
        window->OpenPath(card.String());
        ASSERT_TRUE(window->State().sourceOpen);
    }

    void Start(uint8_t kind, uint32_t index = 0)
    {
        std::string error;
        ASSERT_TRUE(window->StartAt(kind, index, 0, false, error)) << error;
        ASSERT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().picture; }));
    }

    void Click(int id)
    {
        auto* button = qobject_cast<QAbstractButton*>(window->Control(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    }

    // Clicks a button and waits for the player's answer.
    void ClickUntil(int id, const std::function<bool(const PlaybackSnapshot&)>& done)
    {
        Click(id);
        EXPECT_TRUE(WaitFor([&] { return done(window->Shown()); })) << "after " << id;
    }

    bool Activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        return WaitFor([&] { return window->isActiveWindow(); }, 2000);
    }

    QString SpeedLabel() const { return static_cast<QLabel*>(window->Control(1031))->text(); }

    uint32_t ShownMark() const
    {
        const auto& picture = window->Shown().picture;
        return picture ? uint32_t(MarkOfPicture(*picture)) : UINT32_MAX;
    }

    static inline test::SuiteCard card;
    fs::path dir;
    test::RecordedNotice notice;
    std::unique_ptr<CCorvidDuoDlg> window;
};


TEST_F(PlaybackWindowTest, TransportButtonsCycleModesAndSpeedTexts)
{
    Start(kKindContinuous);
    EXPECT_EQ(window->Shown().frame, 0u);
    EXPECT_EQ(ShownMark(), 0u);
    EXPECT_EQ(SpeedLabel(), QStringLiteral("表示速度"));

    // Play, then play again for half speed, then stop.
    ClickUntil(4014, [](const PlaybackSnapshot& s) { return s.mode == kPlayNormal; });
    EXPECT_EQ(SpeedLabel(), QStringLiteral("表示速度  x1"));
    ClickUntil(4014, [](const PlaybackSnapshot& s) { return s.mode == kPlayHalf; });
    EXPECT_EQ(SpeedLabel(), QStringLiteral("表示速度  x0.5"));
    ClickUntil(4013, [](const PlaybackSnapshot& s) { return s.mode == kPlayStopped; });
    EXPECT_EQ(SpeedLabel(), QStringLiteral("表示速度"));

    // Fast forward cycles x2, x4, x8, x16 and back to x2.
    const struct {
        uint8_t mode;
        const char* text;
    } fast[] = {{kPlayFast2, "x2"}, {kPlayFast4, "x4"}, {kPlayFast8, "x8"}, {kPlayFast16, "x16"}, {kPlayFast2, "x2"}};
    for (const auto& step : fast) {
        ClickUntil(4016, [&](const PlaybackSnapshot& s) { return s.mode == step.mode; });
        EXPECT_EQ(window->Shown().speedText, step.text);
    }
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame >= 5; }));
    ClickUntil(4013, [](const PlaybackSnapshot& s) { return s.mode == kPlayStopped; });
    ASSERT_GT(window->Shown().frame, 0u);

    // Reverse: x1, then half speed; fast reverse from there starts at x2.
    ClickUntil(4012, [](const PlaybackSnapshot& s) { return s.mode == kReverseNormal; });
    EXPECT_EQ(window->Shown().speedText, "x1");
    ClickUntil(4012, [](const PlaybackSnapshot& s) { return s.mode == kReverseHalf; });
    EXPECT_EQ(window->Shown().speedText, "x0.5");
    ClickUntil(4010, [](const PlaybackSnapshot& s) { return s.mode == kReverseFast2; });
    // Fast reverse runs back to the first frame and stops there.
    EXPECT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayStopped; }, 20000));
    EXPECT_EQ(window->Shown().frame, 0u);
    test::SaveScreenshot(*window, "playback-continuous.png");
}

TEST_F(PlaybackWindowTest, PlayRunsToTheLastFrameAndShowsEachPicture)
{
    Start(kKindContinuous);
    const uint32_t last = window->Shown().frameCount - 1;
    // x16 to the end: pictures between key pictures are passed over, the end stops.
    ClickUntil(4016, [](const PlaybackSnapshot& s) { return s.mode == kPlayFast2; });
    for (int i = 0; i < 3; ++i)
        Click(4016);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayStopped; }, 30000));
    EXPECT_EQ(window->Shown().frame, last);
    // The picture on screen is the last frame's once the end is reached.
    EXPECT_TRUE(WaitFor([&] { return ShownMark() == last; }));
}

TEST_F(PlaybackWindowTest, StepsShowTheNextAndPreviousPicture)
{
    Start(kKindContinuous);
    for (uint32_t f = 1; f <= 12; ++f) {
        ClickUntil(4015, [&](const PlaybackSnapshot& s) { return s.frame == f && s.picture; });
        EXPECT_EQ(ShownMark(), f);
    }
    // Back across a key picture (10) needs random access.
    for (uint32_t f = 11; f >= 8; --f) {
        ClickUntil(4011, [&](const PlaybackSnapshot& s) { return s.frame == f; });
        EXPECT_TRUE(WaitFor([&] { return ShownMark() == f; })) << f;
    }
    // The arrow keys do the same (shortcuts work in the active window).
    if (!Activate())
        GTEST_SKIP() << "the platform did not make the window active: its shortcuts cannot be tried";
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return window->Shown().frame == 9 && ShownMark() == 9; }));
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_TRUE(WaitFor([&] { return window->Shown().frame == 8 && ShownMark() == 8; }));
}

TEST_F(PlaybackWindowTest, PositionBarSeeksWhereItIsReleased)
{
    Start(kKindContinuous);
    auto* bar = static_cast<CPSliderCtrl*>(window->Control(1040));
    const uint32_t count = window->Shown().frameCount;
    ASSERT_EQ(count, 150u);
    // Released frame = (x × ((count × 1024) / 650)) >> 10, at most the last frame.
    const uint32_t scale = count * 1024 / 650;
    const struct {
        int x;        // where the mouse goes down and up on the bar
        uint32_t at;  // the position the bar reports on release
    } cases[] = {{3, 0}, {333, 333}, {700, 650}};
    for (const auto& c : cases) {
        const uint32_t expected = std::min(count - 1, (c.at * scale) >> 10);
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(std::min(c.x, 649), 7));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(c.x, 7));
        EXPECT_TRUE(WaitFor([&] { return window->Shown().frame == expected && ShownMark() == expected; }))
            << "x " << c.x << ": frame " << window->Shown().frame << ", expected " << expected;
    }
    // A press while playing stops the playback.
    ClickUntil(4014, [](const PlaybackSnapshot& s) { return s.mode == kPlayNormal || s.mode == kPlayStopped; });
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 7));
    EXPECT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayStopped; }));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 7));
}

TEST_F(PlaybackWindowTest, TriggerListJumpsToTheTriggerPicture)
{
    Start(kKindEvent);
    ASSERT_TRUE(WaitFor([&] { return !window->Shown().triggerFrames.empty(); }));
    const uint32_t trigger = window->Shown().triggerFrames.front();
    // The scenario's impact is in the second segment (frames 25 to 49).
    ASSERT_GE(trigger, 25u);
    ASSERT_LT(trigger, 50u);
    auto* marks = static_cast<CPSliderCtrl*>(window->Control(1040));
    ASSERT_EQ(marks->MarkPositions().size(), 1u);
    EXPECT_EQ(marks->MarkPositions()[0], std::min<int>(int(trigger * 650 / window->Shown().frameCount), 645));

    // From a picture between key pictures elsewhere (random access), then the jump.
    auto* bar = static_cast<CPSliderCtrl*>(window->Control(1040));
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 7));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 7));
    const uint32_t away = std::min(window->Shown().frameCount - 1, (92u * (window->Shown().frameCount * 1024 / 650)) >> 10);
    ASSERT_NE(away % 10, 0u);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame == away && ShownMark() == away; }));
    Click(1024);
    CDSListCtrl* triggers = window->TriggerBox();
    ASSERT_TRUE(triggers->isVisible());
    ASSERT_EQ(triggers->count(), 1);
    triggers->setCurrentRow(0);
    EXPECT_TRUE(WaitFor([&] { return window->Shown().frame == trigger && ShownMark() == trigger; }))
        << "frame " << window->Shown().frame << " mark " << ShownMark() << " trigger " << trigger;
}

TEST_F(PlaybackWindowTest, PictureDragWheelAndMenuChangeTheView)
{
    Start(kKindContinuous);
    CPictureView* view = window->PictureView();
    ASSERT_TRUE(view->Ready()) << view->Error();
    CSphereRenderer& r = view->Renderer();
    EXPECT_EQ(r.ViewStateFlags() & 0xFF, kViewZoomedIn);

    // A vertical drag turns the camera; Escape in the middle of another ends it.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(500, 200));
    QTest::mouseMove(view, QPoint(500, 260));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(500, 260));
    EXPECT_TRUE(r.ViewStateFlags() & kViewTurned);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(500, 200));
    EXPECT_TRUE(window->Dragging());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(window->Dragging());

    // The menu's commands.
    window->OnCommand(505);
    EXPECT_TRUE(r.Camera().mirrored);
    std::unique_ptr<QMenu> menu(window->BuildPictureMenu());
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("画像状態：反転"));
    for (int i = 0; i < 4; ++i)
        window->OnCommand(508);
    EXPECT_FLOAT_EQ(r.Camera().zoom, kMinZoom);
    menu.reset(window->BuildPictureMenu());
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("508"))->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("509"))->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("512")) != nullptr);   // K-22
    menu->adjustSize();
    test::SaveScreenshot(*menu, QStringLiteral("playback-context-menu.png"));
    window->OnCommand(501);
    EXPECT_FALSE(r.Camera().mirrored);
    EXPECT_FLOAT_EQ(r.Camera().zoom, kInitialZoom);

    // A right click opens the menu at the mouse.
    QTimer::singleShot(200, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            EXPECT_EQ(popup->objectName(), QStringLiteral("210"));
            popup->close();
        }
    });
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(300, 200));

    // The wheel: towards the user widens by 0.1.
    if (!Activate())
        GTEST_SKIP() << "the platform did not make the window active; the wheel only works on it";
    const float zoom = r.Camera().zoom;
    QWheelEvent towards(QPointF(500, 200), view->mapToGlobal(QPointF(500, 200)), {}, QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &towards);
    EXPECT_NEAR(r.Camera().zoom, zoom + 0.1f, 1e-5);

}

TEST_F(PlaybackWindowTest, ScreenshotsOfTheViewStates)
{
    Start(kKindContinuous);
    for (int i = 0; i < 7; ++i)
        Click(4015);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame == 7 && ShownMark() == 7; }));
    QCoreApplication::processEvents();
    CPictureView* view = window->PictureView();
    const QImage standard = view->grab().toImage();
    test::SaveScreenshot(*window, "playback-standard.png");
    window->OnCommand(505);
    QCoreApplication::processEvents();
    const QImage mirrored = view->grab().toImage();
    test::SaveScreenshot(*window, "playback-mirrored.png");
    // The mirrored view is the standard one turned left to right.
    const QImage flipped = standard.mirrored(true, false);
    EXPECT_LT(MeanDifference(flipped, mirrored), 4.0);
    EXPECT_GT(MeanDifference(standard, mirrored), 4 * MeanDifference(flipped, mirrored) + 1);
    window->OnCommand(505);
    window->OnCommand(509);
    window->OnCommand(509);
    window->OnCommand(509);
    QCoreApplication::processEvents();
    const QImage wide = view->grab().toImage();
    test::SaveScreenshot(*window, "playback-zoomed-out.png");
    EXPECT_GT(MeanDifference(standard, wide), 4.0);
    window->OnCommand(501);

    // Night mode on a K-22 recording: the button shows it and the picture darkens.
    Click(3000);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().night; }));
    EXPECT_TRUE(static_cast<CImgTab*>(window->Control(3000))->IsActive());
    QCoreApplication::processEvents();
    test::SaveScreenshot(*window, "playback-night.png");
    std::unique_ptr<QMenu> menu(window->BuildPictureMenu());
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("512"))->isChecked());
    Click(3000);
    EXPECT_TRUE(WaitFor([&] { return !window->Shown().night; }));
}

TEST_F(PlaybackWindowTest, HistoryPlaysOnItsOwnPage)
{
    Start(kKindHistory);
    EXPECT_EQ(window->State().viewMode, kViewModeHistory);
    EXPECT_TRUE(window->HistoryView()->isVisible());
    EXPECT_FALSE(window->PictureView()->isVisible());
    EXPECT_EQ(window->Shown().frameCount, 20u);
    // Log record r shows continuous frame 5 r.
    EXPECT_EQ(ShownMark(), 0u);
    ClickUntil(4014, [](const PlaybackSnapshot& s) { return s.frame >= 3; });
    ClickUntil(4013, [](const PlaybackSnapshot& s) { return s.mode == kPlayStopped; });
    const uint32_t at = window->Shown().frame;
    EXPECT_TRUE(WaitFor([&] { return ShownMark() == 5 * at; })) << ShownMark() << " at " << at;
    QCoreApplication::processEvents();
    test::SaveScreenshot(*window, "playback-history.png");
    // The history page has no view drag: a press there moves the window.
    QTest::mousePress(window->HistoryView(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(window->HistoryView()->Dragging());
    QTest::mouseRelease(window->HistoryView(), Qt::LeftButton, {}, QPoint(100, 100));
}

TEST_F(PlaybackWindowTest, ViewStateFileRoundTripsThroughTheWindow)
{
    Start(kKindContinuous);
    window->OnCommand(505);
    window->OnCommand(508);
    const float zoom = window->PictureView()->Renderer().Camera().zoom;
    window->close();
    window.reset();
    const fs::path file = dir / "config" / "pcdv.dat";
    ASSERT_TRUE(fs::exists(file));
    ASSERT_EQ(fs::file_size(file), 86u);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(in.get(), 86);

    Open();
    Start(kKindContinuous);
    const CSphereCamera& camera = window->PictureView()->Renderer().Camera();
    EXPECT_TRUE(camera.mirrored);
    EXPECT_FLOAT_EQ(camera.zoom, zoom);
}

TEST_F(PlaybackWindowTest, PlayWithSoundFollowsTheSoundDevice)
{
    auto owned = std::make_unique<test::HandSoundSink>();
    test::HandSoundSink* sink = owned.get();
    window.reset();
    Open(std::move(owned));
    Start(kKindContinuous);
    ASSERT_TRUE(window->State().recordingHasSound);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().soundReady; }));
    Click(4014);
    // The picture waits for the sound: without the device moving, no frame passes.
    const uint32_t oneFrame = sink->BytesPerSecond() / 5;
    for (int i = 0; i < 200 && window->Shown().mode != kPlayNormal; ++i) {
        sink->Pull(oneFrame);
        WaitFor([] { return false; }, 10);
    }
    ASSERT_EQ(window->Shown().mode, kPlayNormal);
    const uint32_t at = window->Shown().frame;
    WaitFor([] { return false; }, 1500);
    EXPECT_LE(window->Shown().frame, at + 4);   // never more than three frames ahead
    // Ten frames of sound let the picture move on about ten frames.
    for (int i = 0; i < 10; ++i) {
        sink->Pull(oneFrame);
        WaitFor([] { return false; }, 30);
    }
    EXPECT_TRUE(WaitFor([&] { return window->Shown().frame >= at + 8; }, 3000)) << window->Shown().frame;
    ClickUntil(4013, [](const PlaybackSnapshot& s) { return s.mode == kPlayStopped; });
    const PlaybackStats stats = window->Stats();
    EXPECT_GE(stats.ticks, 10u);
}

TEST_F(PlaybackWindowTest, ClosingWhileFastOrReverseDoesNotHang)
{
    for (const int button : {4016, 4012, 4010}) {
        Start(kKindContinuous);
        if (button != 4016) {
            // Somewhere in the middle first, so that reverse has ground to cover.
            auto* bar = static_cast<CPSliderCtrl*>(window->Control(1040));
            QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(400, 7));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(400, 7));
            ASSERT_TRUE(WaitFor([&] { return window->Shown().frame > 50; }));
        }
        for (int i = 0; i < 4; ++i)
            Click(button);
        WaitFor([] { return false; }, 100);
        window->close();
        const auto start = std::chrono::steady_clock::now();
        window.reset();   // joins the player; a hang would time the test out
        // Bounded: the player ends within one picture's work, not a playback's.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << button;
        Open();
    }
}

} // namespace
} // namespace corvid
