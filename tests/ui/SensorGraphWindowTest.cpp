// The sensor graph and the meters in the window: the painter's pixels on an offscreen
// picture, the graph and the texts following the player, clicks that seek, the scale
// commands, and screenshots of the demo card's braking event and history page.
#include "app/CorvidDuoDlg.h"
#include "playback/PlayMode.h"
#include "ui/SensorGraphPainter.h"
#include "ui/SensorGraphView.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace corvid {
namespace {

namespace fs = std::filesystem;

using test::WaitFor;

// How long the window may take here before a wait fails.
constexpr int kWaitMs = 20000;

// ---- the painter on an offscreen picture ----

// A 30 frames-per-second minute with X at +1 G, Y at 0 and Z at −1.5 G, drawn at scale 2
// into a 330 × 124 panel: the graph's own pixels start at (40, 6).
class PainterTest : public testing::Test {
protected:
    void SetUp() override
    {
        graph.Prepare(1800, 30);
        std::vector<int16_t> x(1800, 1000), y(1800, 0), z(1800, -1500);
        std::vector<TimeValue> t(1800);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = 1714525200 + TimeValue(i / 30);   // 10:00:00 in UTC+9, whatever the zone: times come out local
        graph.SetAll(x, y, z, t);
        graph.ComputeSteps();
    }
    QImage Paint(uint32_t current, bool print = false)
    {
        QImage image(330, 124, QImage::Format_RGB32);
        image.fill(QColor(38, 38, 38));
        QPainter p(&image);
        PaintSensorGraph(p, image.rect(), graph, GraphArea::Small, current, print);
        return image;
    }
    CSensorGraph graph;
};

QRgb At(const QImage& image, int graphX, int graphY) { return image.pixel(40 + graphX, 6 + graphY) & 0xFFFFFF; }

TEST_F(PainterTest, CurvesGridAndCursorAtTheirPixels)
{
    const QImage image = Paint(1000);
    image.save(QStringLiteral(CORVID_UI_OUTPUT_DIR) + "/graph-painter.png");
    const QRgb red = qRgb(255, 0, 0) & 0xFFFFFF, green = qRgb(0, 170, 0) & 0xFFFFFF, blue = qRgb(0, 0, 255) & 0xFFFFFF;
    const QRgb grid = qRgb(80, 80, 80) & 0xFFFFFF, grey = qRgb(109, 109, 109) & 0xFFFFFF;
    // 1 G at scale 2 is 22 pixels above the centre line; 0 on it; −1.5 G 33 below it.
    EXPECT_EQ(At(image, 30, 22), red);
    EXPECT_EQ(At(image, 30, 44), green);
    EXPECT_EQ(At(image, 30, 77), blue);
    EXPECT_EQ(At(image, 30, 50), grey);
    // The dotted grid: the vertical line at x = 66 has grid pixels and gaps.
    int gridPixels = 0, gaps = 0;
    for (int y = 2; y < 20; ++y)
        (At(image, 66, y) == grid ? gridPixels : gaps) += 1;
    EXPECT_GT(gridPixels, 3);
    EXPECT_GT(gaps, 3);
    // The cursor in the middle of a long recording stands at x = 125: its frame is white
    // from 121 to 129, with the curves' colours inside.
    const QRgb white = 0xFFFFFF;
    EXPECT_EQ(At(image, 121, 10), white);
    EXPECT_EQ(At(image, 129, 10), white);
    EXPECT_EQ(At(image, 125, 10), grey);
    EXPECT_NE(At(image, 119, 10), white);
    // Scale 1 moves +1 G to the top line.
    graph.SetScale(1);
    EXPECT_EQ(At(Paint(1000), 30, 0), red);
}

// A long history puts many samples on each pixel column: on screen the curve's
// points are reduced per column, which must leave exactly the pixels of a line from
// every sample to the next (lines ending outside the area left out); on paper
// (scaled) every line is drawn.
TEST(SampleCurve, SameLinesAsOneLinePerSample)
{
    struct Case {
        const char* name;
        uint32_t count;
        double scale;
        bool reduce;
    };
    const Case cases[] = {{"a day at 1 sample/s", 86400, 1.0, true}, {"an hour", 3600, 1.0, true},
                          {"fewer samples than columns", 500, 1.0, true}, {"a day, printed", 86400, 2.5, false}};
    for (const Case& c : cases) {
        // A random walk with spikes far outside the area now and then.
        std::vector<QPoint> points(c.count);
        uint32_t seed = 12345;
        int y = 60;
        for (uint32_t i = 0; i < c.count; ++i) {
            seed = seed * 1103515245u + 12345u;
            y = std::clamp(y + int((seed >> 16) % 9) - 4, 2, 118);
            const bool spike = (seed >> 8) % 997 == 0;
            points[i] = QPoint(int(uint64_t(i) * 955 / std::max(c.count - 1, 1u)), spike ? ((seed >> 4) & 1 ? -40 : 200) : y);
        }
        auto paint = [&](bool reference) {
            QImage image(int(956 * c.scale), int(121 * c.scale), QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter p(&image);
            p.scale(c.scale, c.scale);
            QPen pen(QColor(255, 0, 0), 0);
            pen.setCosmetic(true);
            p.setPen(pen);
            if (reference) {
                for (uint32_t i = 1; i < c.count; ++i)
                    if (points[i].y() >= 0 && points[i].y() <= 120) p.drawLine(points[i - 1], points[i]);
            } else {
                DrawSampleCurve(p, c.count, [&](uint32_t i) { return points[i]; }, 120, c.reduce);
            }
            return image;
        };
        const QImage expected = paint(true), drawn = paint(false);
        int differing = 0, lit = 0;
        for (int yy = 0; yy < expected.height(); ++yy)
            for (int xx = 0; xx < expected.width(); ++xx) {
                differing += expected.pixel(xx, yy) != drawn.pixel(xx, yy);
                lit += (expected.pixel(xx, yy) & 0xFFFFFF) != 0;
            }
        EXPECT_GT(lit, 900) << c.name;
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST_F(PainterTest, LoadingTextAndThePrintForm)
{
    CSensorGraph loading;
    loading.Prepare(100, 30);
    QImage image(330, 124, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        PaintSensorGraph(p, image.rect(), loading, GraphArea::Small, 0, false);
    }
    int dark = 0;
    for (int y = 36; y < 52; ++y)
        for (int x = 25; x < 225; ++x)
            dark += qGray(At(image, x, y)) < 60;
    EXPECT_GT(dark, 30) << "no \"Now Loading...\" text";
    EXPECT_EQ(At(image, 10, 10), qRgb(109, 109, 109) & 0xFFFFFF);
    // Printed: a white area with the same curves.
    const QImage printed = Paint(0, true);
    EXPECT_EQ(At(printed, 30, 50), 0xFFFFFFu);
    EXPECT_EQ(At(printed, 30, 22), qRgb(255, 0, 0) & 0xFFFFFF);
}

// ---- the window ----

// 60 s at 5 frames per second with a key picture every 10 frames: X rises 10
// thousandths of G a second from 0 (so each frame's X is known); 40 history records,
// one a second, from 30 to 50 km/h.
const char* kScenario = R"({
  "model": 30, "header": {"historyInterval": 0},
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [100, 100, 100], "rate": 5, "keyInterval": 10, "sound": false,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [0, -100, 1000]},
               {"t": 60, "lat": 35.69, "lon": 139.77, "speed": 90, "heading": 90, "acc": [600, -100, 1000]}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 10:00:00", "records": 40, "pictures": {"area": "continuous", "recording": 0, "step": 5},
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [0, -100, 1000]},
               {"t": 40, "lat": 35.69, "lon": 139.77, "speed": 50, "heading": 90, "acc": [400, 300, 900]}]}]}
})";

class GraphWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { card.Build(kScenario, "graph-window"); }
    static void TearDownTestSuite() { card.Remove(); }
    void SetUp() override { dir = test::WindowFolders("graph"); }
    void TearDown() override
    {
        window.reset();
        fs::remove_all(dir);
    }
    void Open(const std::string& path)
    {
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->SetSoundSink(nullptr);
        window->show();
        window->OpenPath(path);
        ASSERT_TRUE(window->State().sourceOpen);
    }
    void Start(uint8_t kind, uint32_t index = 0, uint32_t frame = 0)
    {
        std::string error;
        ASSERT_TRUE(window->StartAt(kind, index, frame, false, error)) << error;
        ASSERT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == frame; }, kWaitMs));
    }
    void Command(int id) { window->OnCommand(id); }
    QString Label(int id) const
    {
        auto* label = window->findChild<QLabel*>(QString::number(id));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The graph and every meter show the snapshot's frame.
    void ExpectFollows()
    {
        const PlaybackSnapshot& s = window->Shown();
        EXPECT_EQ(window->GraphView()->Current(), s.frame);
        EXPECT_EQ(Label(2020).toStdString(), s.info.accX);
        EXPECT_EQ(Label(2010).toStdString(), s.info.speedText);
    }
    void Shot(const QString& name) { test::SaveScreenshot(*window, name); }

    static inline test::SuiteCard card;
    fs::path dir;
    test::RecordedNotice notice;
    std::unique_ptr<CCorvidDuoDlg> window;
};


TEST_F(GraphWindowTest, GraphAndMetersFollowThePlayer)
{
    Open(card.String());
    // Before a recording: the placeholders.
    EXPECT_EQ(Label(2010), QStringLiteral("--"));
    EXPECT_EQ(Label(2020), QStringLiteral("-.--"));
    Start(kKindContinuous);
    ASSERT_TRUE(WaitFor([&] { return window->Graph().HasData(); }, kWaitMs));
    // Frame 0 of the scenario: X 0, Y −0.10, 10:00:00, and 30 km/h stored as 833 cm/s,
    // which is 29.988 km/h, shown truncated.
    EXPECT_EQ(Label(2020), QStringLiteral(" 0.00"));
    EXPECT_EQ(Label(2021), QStringLiteral("-0.10"));
    EXPECT_EQ(Label(2010), QStringLiteral("29"));
    EXPECT_EQ(Label(1030), QStringLiteral("2024.05.01[水] 10:00:00"));
    window->OnCommand(4014);   // play at x1
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame >= 12; }, kWaitMs));
    window->OnCommand(4013);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayStopped; }, kWaitMs));
    ExpectFollows();
    const uint32_t f = window->Shown().frame;
    // 300 frames at 5 per second: a window of 150, so the cursor sits at the frame's
    // place in the first half and in the middle beyond it.
    const CSensorGraph& g = window->Graph();
    EXPECT_EQ(g.Window(), 150u);
    EXPECT_EQ(g.SmallX(f - g.WindowStart(f)), int(uint64_t(f) * (251 * 1024 / 149) >> 10));
    // X after f frames: 10 thousandths of G a second, frames at 0.2 s.
    const int x = f * 2;
    char text[16];
    std::snprintf(text, sizeof text, " %d.%d%d", x / 1000, (x / 100) % 10, (x / 10) % 10);
    EXPECT_EQ(Label(2020).toStdString(), text);
    EXPECT_EQ(window->GraphView()->Texts().times[0], QStringLiteral("10:00:00"));
    EXPECT_EQ(window->GraphView()->Texts().times[2], QStringLiteral("10:00:29"));
}

TEST_F(GraphWindowTest, FastPlayTextsFollowEveryFrame)
{
    Open(card.String());
    Start(kKindContinuous);
    for (int i = 0; i < 4; ++i)
        window->OnCommand(4016);   // x2, x4, x8, x16
    ASSERT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayFast16; }, kWaitMs));
    // Frames between key pictures are shown too: some snapshot lands on a frame that
    // is not a multiple of the key interval, with its own texts.
    bool between = false;
    WaitFor([&] {
        const PlaybackSnapshot& s = window->Shown();
        if (s.frame % 10 != 0 && s.frame > 0) {
            between = true;
            EXPECT_EQ(Label(2020).toStdString(), s.info.accX);
            EXPECT_EQ(window->GraphView()->Current(), s.frame);
        }
        return between;
    }, kWaitMs);
    EXPECT_TRUE(between);
    window->OnCommand(4013);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayStopped; }, kWaitMs));
    ExpectFollows();
}

TEST_F(GraphWindowTest, AClickOnTheGraphSeeks)
{
    Open(card.String());
    Start(kKindContinuous, 0, 150);
    ASSERT_TRUE(WaitFor([&] { return window->Graph().HasData(); }, kWaitMs));
    CSensorGraphView* view = window->GraphView();
    const QRect r = view->GraphRect();
    // The cursor stands at x = 125; 50 pixels to its left is (612 × −50) >> 10 = −30
    // frames away (click step 150 × 1024 / 251 = 612, rounded down).
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(r.x() + 75, r.y() + 40));
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame == 150 - 30; }, kWaitMs)) << window->Shown().frame;
    EXPECT_EQ(window->GraphView()->Current(), 120u);
    // The history graph: a click at its right end reaches the last record.
    window->OnCommand(1071);
    Start(kKindHistory);
    CSensorGraphView* wide = window->HistoryGraphView();
    ASSERT_TRUE(wide->isVisible());
    const QRect w = wide->GraphRect();
    QTest::mouseClick(wide, Qt::LeftButton, {}, QPoint(w.right(), w.y() + 10));
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame == 39; }, kWaitMs)) << window->Shown().frame;
    EXPECT_EQ(Label(6145), QStringLiteral("速度　　　　　:　49 km/h"));
    Shot("graph-history-page.png");
}

TEST_F(GraphWindowTest, ScaleCommandsChangeTheLabels)
{
    Open(card.String());
    Start(kKindContinuous);
    const struct {
        int command;
        const char* top;
        const char* upper;
        int scale;
    } steps[] = {{330, "1.0", "0.5", 1}, {5022, "2.0", "1.0", 2}, {333, "4.0", "2.0", 4}, {5022, "4.0", "2.0", 4},
                 {5020, "3.0", "1.5", 3}, {5021, "2.0", "1.0", 2}, {332, "3.0", "1.5", 3}, {331, "2.0", "1.0", 2},
                 {5020, "1.0", "0.5", 1}, {5020, "1.0", "0.5", 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        if (step.command >= 5020) {
            auto* button = qobject_cast<QAbstractButton*>(window->Control(step.command));
            ASSERT_NE(button, nullptr);
            button->click();
        } else {
            Command(step.command);
        }
        const GraphTexts t = window->GraphView()->Texts();
        EXPECT_EQ(t.scale[0], QString::fromUtf8(step.top));
        EXPECT_EQ(t.scale[1], QString::fromUtf8(step.upper));
        EXPECT_EQ(t.scale[2], QStringLiteral("0.0"));
        EXPECT_EQ(t.scale[4], QStringLiteral("-") + QString::fromUtf8(step.top));
        EXPECT_EQ(window->State().graphScale, step.scale);
        EXPECT_EQ(window->HistoryGraphView()->Texts().scale[0], QString::fromUtf8(step.top));
    }
}

// Screenshots of the demo card: the braking event at each scale while it plays, the
// readouts at x1 and x16, the history page.
TEST_F(GraphWindowTest, DemoCardScreenshots)
{
    std::string error;
    const fs::path demo = test::DemoCard(&error);
    ASSERT_FALSE(demo.empty()) << error;
    Open(demo.string());
    // The braking event: 20 s at 5 frames per second, the trigger near its middle.
    Start(kKindEvent, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return window->Graph().HasData() && !window->Shown().triggerFrames.empty(); }, kWaitMs));
    const uint32_t trigger = window->Shown().triggerFrames.front();
    window->OnCommand(4014);
    for (int scale = 1; scale <= 4; ++scale) {
        Command(329 + scale);
        ASSERT_TRUE(WaitFor([&] { return window->Shown().frame >= trigger - 8 + uint32_t(scale) * 4; }, kWaitMs));
        EXPECT_FALSE(window->Graph().TriggerMarks().empty());
        Shot(QStringLiteral("graph-event-scale%1.png").arg(scale));
    }
    window->OnCommand(4013);
    window->OnCommand(1071);
    // The minute of driving at 30 frames per second: x1, then x16.
    Start(kKindContinuous, 0, 500);
    window->OnCommand(4014);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().frame >= 520; }, 30000));
    ExpectFollows();
    Shot("graph-readouts-x1.png");
    for (int i = 0; i < 4; ++i)
        window->OnCommand(4016);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayFast16 && window->Shown().frame >= 620; }, 30000));
    Shot("graph-readouts-x16.png");
    window->OnCommand(4013);
    ASSERT_TRUE(WaitFor([&] { return window->Shown().mode == kPlayStopped; }, kWaitMs));
    ExpectFollows();
    window->OnCommand(1071);
    // The hour of history.
    Start(kKindHistory, 0, 1800);
    ExpectFollows();
    EXPECT_EQ(window->HistoryGraphView()->Current(), 1800u);
    Shot("graph-demo-history.png");
}

} // namespace
} // namespace corvid
