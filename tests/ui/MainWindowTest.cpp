/*
 * Checks the main window's rules: pure functions for volume steps, attenuation, titles, display
 * DPI and control layout, then a built window's controls, command routing, shortcuts, menus,
 * volume and mute, dragging and keys. It also checks that settings are read at start and written
 * at close, that the single-instance lock works, and that card removal gives one notice. Fixture
 * tests each get fresh folders, removed afterwards, and install the no-internet stub before
 * InitDialog.
 */
#include "app/CorvidDuoApp.h"
#include "app/CommandTable.h"
#include "app/CorvidDuoDlg.h"
#include "app/MainLayout.h"
#include "app/MainWindowState.h"
#include "ui/ImgCheckButton.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvid {
namespace {

namespace fs = std::filesystem;

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { dir = test::WindowFolders("main"); }
    void TearDown() override { fs::remove_all(dir); }

    CCorvidDuoDlg::Paths Paths() const { return test::WindowPaths(dir); }
    std::string SettingsText() const
    {
        // A missing file gives an empty string, so a window that wrote nothing fails the exact
        // comparison.
        std::ifstream in(dir / "config" / "pcsw.ini");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    test::RecordedNotice notice;
};

TEST(MainWindowRules, VolumeStepsAndAttenuation)
{
    int v = 33;
    // Steps go up by 10 but stop at 58: 33 → 43 → 53 → 58. Going down mirrors this with a floor of
    // 8.
    for (int expected : {43, 53, 58}) {
        v = VolumeUp(v);
        EXPECT_EQ(v, expected);
    }
    v = 33;
    for (int expected : {23, 13, 8}) {
        v = VolumeDown(v);
        EXPECT_EQ(v, expected);
    }
    EXPECT_EQ(VolumeAttenuation(58), 0);
    EXPECT_EQ(VolumeAttenuation(33), -301);
    EXPECT_EQ(VolumeAttenuation(8), kSilence);
    EXPECT_EQ(WindowTitle(kModelK21), "Corvid Mono[K-21]");
    EXPECT_EQ(WindowTitle(kModelK22), "Corvid Mono[K-22]");
    EXPECT_EQ(WindowTitle(kModelNone), "Corvid Mono");
}

TEST(MainWindowRules, DisplayCheckAndLayout)
{
    // Only 96 by 96 is accepted; a different value on either axis is refused.
    EXPECT_TRUE(CCorvidDuoDlg::DisplayDpiSupported(96, 96));
    EXPECT_FALSE(CCorvidDuoDlg::DisplayDpiSupported(120, 120));
    EXPECT_FALSE(CCorvidDuoDlg::DisplayDpiSupported(96, 120));
    // Buttons and bars shown together never overlap and stay inside the window.
    auto interactive = [](const ControlPlace& c) {
        return c.kind != ControlKind::Region && c.kind != ControlKind::Picture && c.kind != ControlKind::Label;
    };
    // Groups that can be visible at the same time: the same group, Always with any group, and
    // Night with Playback.
    auto together = [](ControlGroup a, ControlGroup b) {
        return a == b || a == ControlGroup::Always || b == ControlGroup::Always ||
               (a == ControlGroup::Night && b == ControlGroup::Playback) ||
               (b == ControlGroup::Night && a == ControlGroup::Playback);
    };
    for (const ControlPlace& a : MainControls()) {
        EXPECT_LE(a.x + a.w, kClientWidth) << a.id;
        EXPECT_LE(a.y + a.h, kClientHeight) << a.id;
        for (const ControlPlace& b : MainControls()) {
            if (&a == &b || !interactive(a) || !interactive(b) || !together(a.group, b.group))
                continue;
            // The playlist and the trigger list share one place; one is shown at a time.
            if ((a.id == 1090 && b.id == 1100) || (a.id == 1100 && b.id == 1090))
                continue;
            // Two rectangles are apart if one lies wholly to one side of the other. Touching edges
            // count as apart (a.x=0, w=10 and b.x=10).
            bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << a.id << " overlaps " << b.id;
        }
    }
}

TEST_F(MainWindowTest, NoSourceLookAndScreenshot)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog()) << "offscreen DPI "
                                     << QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.Title(), QStringLiteral("Corvid Mono"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    for (const ControlPlace& c : MainControls())
        ASSERT_NE(window.findChild<QWidget*>(QString::number(c.id)), nullptr) << c.id;
    EXPECT_TRUE(window.Control(1011)->isVisible());
    EXPECT_TRUE(window.Control(1062)->isVisible());
    EXPECT_FALSE(window.Control(1080)->isVisible());
    EXPECT_FALSE(window.Control(1040)->isVisible());
    EXPECT_FALSE(window.Control(3000)->isVisible());
    EXPECT_FALSE(window.Control(8002)->isEnabled());
    EXPECT_FALSE(window.Control(4014)->isEnabled());
    EXPECT_TRUE(window.Control(8000)->isEnabled());
    EXPECT_EQ(window.Control(8000)->toolTip(), QStringLiteral("データフォルダを指定"));
    EXPECT_EQ(window.Control(1003)->toolTip(), QStringLiteral("終了"));
    EXPECT_TRUE(fs::is_directory(dir / "docs" / "Orvane" / "Corvid Mono"));
    // The default output folder sits under docs and ends with a slash.
    EXPECT_EQ(window.OutputFolder(), (dir / "docs").string() + "/Orvane/Corvid Mono/");
    test::SaveScreenshot(window, "main-window-no-source.png");
    // The caption is drawn in its light colour at its place.
    QImage shot = window.grab().toImage();
    bool captionInk = false;
    // The scan stops at the first pixel in the 100x16 caption area with red above 150.
    for (int x = 30; x < 130 && !captionInk; ++x)
        for (int y = 10; y < 26 && !captionInk; ++y)
            captionInk = qRed(shot.pixel(x, y)) > 150;
    EXPECT_TRUE(captionInk);
}

TEST_F(MainWindowTest, EveryCommandRunsInOnePartAndEveryControlSitsAtItsPlace)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    const CCommandRouter& commands = window.Commands();
    // gtest streams the message only on failure, so front() is reached only when the list is not
    // empty.
    EXPECT_TRUE(commands.Duplicates().empty()) << commands.Duplicates().front();
    for (const CommandRow& row : CommandRows())
        EXPECT_TRUE(commands.Handles(row.id)) << "no part runs " << row.id;
    // Each routed command must have a table row, the reverse of the check above.
    for (int id : commands.Commands())
        EXPECT_NE(FindCommand(id), nullptr) << id << " is run but has no row";
    // Each key of a row is a shortcut to its command.
    for (const CommandRow& row : CommandRows())
        EXPECT_EQ(window.findChildren<QShortcut*>(QStringLiteral("accel-%1").arg(row.id)).size(),
                  qsizetype(KeysOf(row).size()))
            << row.id;
    for (const ControlPlace& c : MainControls()) {
        QWidget* control = window.Control(c.id);
        ASSERT_NE(control, nullptr) << c.id;
        // The control carries its number, or holds the control that does (an edit with its spin).
        const QString name = QString::number(c.id);
        // A control passes if its own name is the id or if it holds a child with that name.
        EXPECT_TRUE(control->objectName() == name || control->findChild<QWidget*>(name)) << c.id;
        EXPECT_EQ(control->parentWidget(), &window) << c.id;
        EXPECT_EQ(control->geometry(), QRect(c.x, c.y, c.w, c.h)) << c.id;
        const char* tip = ButtonTooltip(c.id);
        // A control with no tooltip entry must have an empty tooltip.
        EXPECT_EQ(control->toolTip(), tip ? QString::fromUtf8(tip) : QString()) << c.id;
    }
}

TEST_F(MainWindowTest, MenusCarryTheRules)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    auto action = [](QMenu* menu, int id) { return menu->findChild<QAction*>(QString::number(id)); };
    std::unique_ptr<QMenu> tools(window.BuildMenu(203));
    ASSERT_NE(action(tools.get(), 370), nullptr);
    EXPECT_FALSE(action(tools.get(), 370)->isEnabled());
    EXPECT_FALSE(action(tools.get(), 375)->isEnabled());
    EXPECT_FALSE(action(tools.get(), 401)->isChecked());
    EXPECT_TRUE(action(tools.get(), 371)->isEnabled());

    window.OnCommand(401);
    EXPECT_EQ(window.Title(), QStringLiteral("Corvid Mono[K-22]"));
    // The state is set directly instead of opening a card, and the menu is rebuilt because a menu
    // reflects the state at the time it is built.
    window.State().sourceOpen = true;
    window.State().sourceIsCard = true;
    tools.reset(window.BuildMenu(203));
    EXPECT_TRUE(action(tools.get(), 370)->isEnabled());
    EXPECT_TRUE(action(tools.get(), 375)->isEnabled());
    EXPECT_TRUE(action(tools.get(), 401)->isChecked());
    EXPECT_FALSE(action(tools.get(), 400)->isChecked());

    std::unique_ptr<QMenu> file(window.BuildMenu(200));
    EXPECT_TRUE(action(file.get(), kPopupLoad)->isEnabled());
    EXPECT_FALSE(action(file.get(), 301)->isEnabled());
    EXPECT_FALSE(action(file.get(), 304)->isEnabled());

    window.OnCommand(400);
    EXPECT_EQ(window.Title(), QStringLiteral("Corvid Mono[K-21]"));
    window.ResetToNoSource();
    EXPECT_EQ(window.Title(), QStringLiteral("Corvid Mono"));
    EXPECT_EQ(window.State().model, kModelNone);
    EXPECT_FALSE(window.State().sourceOpen);
}

TEST_F(MainWindowTest, VolumeMuteAndLinks)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    QStringList opened;
    window.openUrl = [&](const QString& url) { opened << url; };
    EXPECT_EQ(window.Attenuation(), -301);
    // Three steps up take the default 33 to the top, 58, with attenuation 0.
    for (int i = 0; i < 3; ++i)
        window.OnCommand(361);
    EXPECT_EQ(window.State().volume, 58);
    EXPECT_EQ(window.Attenuation(), 0);
    window.OnCommand(4000);
    EXPECT_TRUE(window.State().muted);
    EXPECT_EQ(window.Attenuation(), kSilence);
    EXPECT_TRUE(static_cast<CImgCheckButton*>(window.Control(4000))->IsOn());
    window.OnCommand(360); // muted: the level changes, the sound stays off
    EXPECT_EQ(window.State().volume, 48);
    EXPECT_EQ(window.Attenuation(), kSilence);
    // After 362, the attenuation follows level 48 again instead of silence.
    window.OnCommand(362);
    EXPECT_EQ(window.Attenuation(), VolumeAttenuation(48));
    // Slider position 3 gives volume 8, the lowest level.
    window.OnMessage({WM_VOLUME_SLIDER, 3, 0});
    EXPECT_EQ(window.State().volume, 8);
    window.OnCommand(8009);
    window.OnCommand(393);
    // Commands 8009 and 393 each open one URL through the stub.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(MainWindowTest, DragMovesTheWindowEscapeCancelsEnterIsSwallowed)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    window.move(50, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // A press at (500, 20) starts the drag; a move of (30, 25) moves the window by the same
    // amount.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(500, 20));
    EXPECT_TRUE(window.Dragging());
    QTest::mouseMove(&window, QPoint(530, 45));
    EXPECT_EQ(window.pos(), start + QPoint(30, 25));
    // Escape ends the drag, so the later move leaves the window where it was.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.Dragging());
    const QPoint afterEscape = window.pos();
    QTest::mouseMove(&window, QPoint(560, 60));
    EXPECT_EQ(window.pos(), afterEscape);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(560, 60));
    // Neither Return nor Escape closes the window.
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, SettingsAreReadAtStartAndWrittenAtClose)
{
    {
        std::ofstream out(dir / "config" / "pcsw.ini");
        out << "[WPos]\t100, 80, 1170, 830\n[IDir]\t" << (dir / "docs").string()
            << "\n[SVol]\t100\n[Mute]\t1\n[GMPV]\t2\n";
    }
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    EXPECT_EQ(window.pos(), QPoint(100, 80));
    // [SVol] 100 is read as 58, the highest level, and [GMPV] 2 as mapFlags 1.
    EXPECT_EQ(window.State().volume, 58);
    EXPECT_TRUE(window.State().muted);
    EXPECT_EQ(window.State().mapFlags, 1);
    EXPECT_EQ(window.Attenuation(), kSilence);
    EXPECT_EQ(window.OutputFolder(), (dir / "docs").string());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OnCommand(383);
    window.OnCommand(362);
    // Closing writes the settings; the expected text uses the frame geometry at close, and 362 has
    // turned mute off, so [Mute] is written as 0.
    window.OnCommand(1003); // 終了
    EXPECT_FALSE(window.isVisible());
    const QRect frame = window.frameGeometry();
    std::ostringstream expected;
    expected << "[WPos]\t" << frame.x() << ", " << frame.y() << ", " << frame.width() << ", " << frame.height()
             << "\n[IDir]\t" << (dir / "docs").string() << "\n[SVol]\t58\n[Mute]\t0\n[GMPV]\t0\n";
    EXPECT_EQ(SettingsText(), expected.str());
    // The saved width is 1024 even though the file gave 1170.
    EXPECT_EQ(frame.width(), 1024);
}

TEST_F(MainWindowTest, SecondInstanceIsRefused)
{
    const QString lock = QString::fromStdString((dir / "Corvid Mono").string());
    CCorvidDuoApp first;
    ASSERT_TRUE(first.AcquireInstance(lock, notice));
    EXPECT_TRUE(notice.shown.empty());
    {
        CCorvidDuoApp second;
        // The second acquire fails and shows exactly one notice.
        EXPECT_FALSE(second.AcquireInstance(lock, notice));
    }
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("Corvid Monoはすでに起動しています。"));
    // The refused start leaves the first instance's lock in place.
    CCorvidDuoApp third;
    // After the refusal the lock still belongs to the first instance, so a third attempt also
    // fails and the lock file stays.
    EXPECT_FALSE(third.AcquireInstance(lock, notice));
    EXPECT_TRUE(fs::exists(dir / "Corvid Mono"));
}

TEST_F(MainWindowTest, LockOfAnEndedInstanceIsTakenOver)
{
    const QString lock = QString::fromStdString((dir / "Corvid Mono").string());
    {
        // Destroying the first instance lets the next one take the lock without any notice.
        CCorvidDuoApp first;
        ASSERT_TRUE(first.AcquireInstance(lock, notice));
    }
    CCorvidDuoApp next;
    EXPECT_TRUE(next.AcquireInstance(lock, notice));
    EXPECT_TRUE(notice.shown.empty());
}

TEST_F(MainWindowTest, CardRemovalIsToldOnceAndResets)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    window.OnCommand(401);
    window.State().sourceOpen = true;
    window.State().sourceIsCard = true;
    window.CardRemoved();
    // Only one notice is expected; the removal also clears the source and resets the title.
    window.CardRemoved(); // the second notification of the same removal says nothing
    ASSERT_EQ(notice.shown.size(), 1u);
    EXPECT_EQ(notice.shown[0].first, QStringLiteral("エラー"));
    EXPECT_EQ(notice.shown[0].second, QStringLiteral("SDカードが抜かれました。"));
    EXPECT_FALSE(window.State().sourceOpen);
    EXPECT_EQ(window.Title(), QStringLiteral("Corvid Mono"));
}

TEST_F(MainWindowTest, FormatStartSuppressesTheRemovalNotice)
{
    CCorvidDuoDlg window(Paths(), notice);
    window.checkInternet = test::NoInternet;
    ASSERT_TRUE(window.InitDialog());
    window.State().sourceOpen = true;
    window.State().sourceIsCard = true;
    // Once formatting has started, a removal shows no notice but still closes the source.
    window.OnMessage({WM_FORMAT_STARTED, 0, 0});
    window.CardRemoved();
    EXPECT_TRUE(notice.shown.empty());
    EXPECT_FALSE(window.State().sourceOpen);
}

} // namespace
} // namespace corvid
