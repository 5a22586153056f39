// The sensor graph's model: steps, windows, clicks, scales, runs and feeding, with the
// expected numbers worked out by hand from the graph's formulas (251 and 956 pixel
// wide areas, steps in 1/1024 and 1/65536 pixel).
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "playback/SensorGraph.h"

namespace corvid {
namespace {

struct StepCase {
    const char* what;
    uint32_t count, fps;
    uint32_t window, smallStep, smallClickStep, largeStep, largeClickStep;
    int cursorX;   // where the cursor stands in the middle of a long recording
};

const StepCase kSteps[] = {
    {"30 fps continuous, one minute", 1800, 30, 900, 285, 3671, 34826, 1928, 125},
    {"1 fps interval recording, an hour", 3600, 1, 30, 8862, 122, 17408, 3856, 129},
    {"500 frames at 30 fps fit the window", 500, 30, 500, 515, 2039, 125555, 535, 125},
    {"one frame", 1, 30, 1, 251 * 1024, 4, 956 * 65536, 1, 0},
};

TEST(SensorGraphTest, StepsOfContinuousAndIntervalRecordings) {
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(c.what);
        CSensorGraph g;
        g.Prepare(c.count, c.fps);
        std::vector<TimeValue> t(c.count);
        std::iota(t.begin(), t.end(), TimeValue(1714525200));
        std::vector<int16_t> zero(c.count, 0);
        g.SetAll(zero, zero, zero, t);
        g.ComputeSteps();
        EXPECT_EQ(g.Window(), c.window);
        EXPECT_EQ(g.SmallStep(), c.smallStep);
        EXPECT_EQ(g.SmallClickStep(), c.smallClickStep);
        EXPECT_EQ(g.LargeStep(), c.largeStep);
        EXPECT_EQ(g.LargeClickStep(), c.largeClickStep);
        EXPECT_FALSE(g.LargeByTime());
        const uint32_t middle = c.count / 2;
        EXPECT_EQ(g.SmallX(middle - g.WindowStart(middle)), c.cursorX);
    }
}

struct WindowCase {
    uint32_t current;
    uint32_t start;      // first sample of the window
    int clickX;
    uint32_t clicked;    // frame under the click
};

// 1800 frames, window 900: start, middle and end of the recording.
const WindowCase kWindows[] = {
    {100, 0, 250, 896},      // (250 × 3671) >> 10
    {449, 0, 0, 0},
    {450, 0, 125, 450},
    {1000, 550, 125, 1000},  // a click under the cursor keeps the frame
    {1000, 550, 0, 551},     // 1000 + floor(3671 × −125 / 1024)
    {1000, 550, 250, 1448},  // 1000 + (3671 × 125) >> 10
    {1349, 899, 125, 1349},
    {1350, 900, 125, 1350},  // count − half still centres
    {1351, 900, 0, 900},     // 1800 + 0 − 900
    {1799, 900, 250, 1796},  // 1800 + 896 − 900
};

TEST(SensorGraphTest, WindowsAndClicksOnTheSmallGraph) {
    CSensorGraph g;
    g.Prepare(1800, 30);
    std::vector<TimeValue> t(1800);
    for (size_t i = 0; i < t.size(); ++i) t[i] = 1714525200 + TimeValue(i / 30);
    std::vector<int16_t> zero(1800, 0);
    g.SetAll(zero, zero, zero, t);
    g.ComputeSteps();
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " x " << c.clickX);
        EXPECT_EQ(g.WindowStart(c.current), c.start);
        EXPECT_EQ(g.FrameAtSmallX(c.clickX, c.current), c.clicked);
        EXPECT_EQ(g.WindowTime(c.current, 0), t[c.start]);
        EXPECT_EQ(g.WindowTime(c.current, 1), t[c.start + 450]);
        EXPECT_EQ(g.WindowTime(c.current, 2), t[c.start + 899]);
    }
}

TEST(SensorGraphTest, ClickOnARecordingThatFitsTheWindow) {
    CSensorGraph g;
    g.Prepare(500, 30);
    g.ComputeSteps();
    EXPECT_EQ(g.FrameAtSmallX(0, 300), 0u);
    EXPECT_EQ(g.FrameAtSmallX(125, 300), 248u);   // (125 × 2039) >> 10
    EXPECT_EQ(g.FrameAtSmallX(250, 0), 497u);
    EXPECT_EQ(g.FrameAtSmallX(400, 0), 497u);     // beyond the area: its last pixel
}

struct ScaleCase {
    uint8_t scale;
    int value;
    int smallY, largeY;
    const char* top;
    const char* bottom;
};

const ScaleCase kScales[] = {
    {1, 1000, 0, 0, "1.0", "-1.0"},
    {2, 2000, 0, 0, "2.0", "-2.0"},
    {2, 1000, 22, 30, "2.0", "-2.0"},
    {3, -1500, 66, 93, "3.0", "-3.0"},   // 44 + 1500 × 15 / 1000 = 66 (22 → 60 + 33)
    {4, -1000, 55, 75, "4.0", "-4.0"},
    {4, 1, 44, 60, "4.0", "-4.0"},
};

TEST(SensorGraphTest, ScalesPlaceValuesAndNameTheLabels) {
    CSensorGraph g;
    for (const ScaleCase& c : kScales) {
        SCOPED_TRACE(testing::Message() << "scale " << int(c.scale) << " value " << c.value);
        g.SetScale(c.scale);
        EXPECT_EQ(g.SmallY(c.value), c.smallY);
        EXPECT_EQ(g.LargeY(c.value), c.largeY);
        const auto labels = CSensorGraph::ScaleLabels(c.scale);
        EXPECT_EQ(labels.front(), c.top);
        EXPECT_EQ(labels.back(), c.bottom);
    }
    g.SetScale(2);
    g.ZoomIn();
    g.ZoomIn();
    EXPECT_EQ(g.Scale(), 1);
    for (int i = 0; i < 5; ++i) g.ZoomOut();
    EXPECT_EQ(g.Scale(), 4);
    g.SetScale(7);
    EXPECT_EQ(g.Scale(), 4);
    g.Clear();
    EXPECT_EQ(g.Scale(), 4);   // the user's scale outlives the recording
}

// A history recording of three runs at one sample per second: 100 samples from
// 10:00:00, 50 from 10:03:20 and 50 from 10:06:40.
class HistoryGraph : public ::testing::Test {
protected:
    void SetUp() override {
        const TimeValue t0 = 1714525200;
        for (uint32_t i = 0; i < 200; ++i)
            times.push_back(i < 100 ? t0 + i : i < 150 ? t0 + 200 + (i - 100) : t0 + 400 + (i - 150));
        std::vector<int16_t> x(200, 100), y(200, -100), z(200, 1000);
        g.Prepare(200, 1);
        g.SetAll(x, y, z, times);
        g.SetRuns(RunStarts(times));
        g.ComputeSteps();
    }
    std::vector<TimeValue> times;
    CSensorGraph g;
};

TEST_F(HistoryGraph, RunsArePlacedByTheirTime) {
    EXPECT_EQ(g.Runs(), (std::vector<uint32_t>{0, 100, 150}));
    ASSERT_TRUE(g.LargeByTime());
    EXPECT_EQ(g.LargeStep(), 139537u);   // 956 × 65536 / (450 − 1)
    const std::pair<uint32_t, int> kX[] = {{0, 0}, {99, 210}, {100, 425}, {150, 851}, {199, 955}};
    for (auto [f, x] : kX) EXPECT_EQ(g.LargeX(f), x) << "frame " << f;
    EXPECT_EQ(g.LargeTime(0), times.front());
    EXPECT_EQ(g.LargeTime(1), times.front() + 224);
    EXPECT_EQ(g.LargeTime(2), times.back());
}

TEST_F(HistoryGraph, ClicksFindTheRunOrSnapToTheNearerEdge) {
    const std::pair<int, uint32_t> kClicks[] = {
        {0, 0},
        {319, 99},    // offset 149: 50 after the first run, 51 before the second
        {330, 100},   // offset 154: nearer the second run
        {425, 100},
        {600, 149},   // offset 281: after the second run's end
        {900, 172},   // offset 422: inside the third run
        {955, 198},   // offset 448
    };
    for (auto [x, f] : kClicks) EXPECT_EQ(g.FrameAtLargeX(x), f) << "x " << x;
}

TEST(SensorGraphTest, FeedingBlocksAndTheLoadingState) {
    CSensorGraph g;
    const std::vector<int16_t> x{1, 2, 3}, y{4, 5, 6}, z{7, 8, 9};
    const std::vector<TimeValue> t{10, 11, 12};
    EXPECT_FALSE(g.SetBlock(x, y, z, t, 0));   // before Prepare
    EXPECT_FALSE(g.Loading());
    g.Prepare(10, 5);
    EXPECT_TRUE(g.Loading());
    EXPECT_FALSE(g.SetBlock(x, y, z, t, 10));
    EXPECT_TRUE(g.Loading());
    EXPECT_TRUE(g.SetBlock(x, y, z, t, 8));    // only what fits
    EXPECT_FALSE(g.Loading());
    EXPECT_EQ(g.X(), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(g.Times()[9], 11);
    g.SetTriggerMarks(std::vector<uint32_t>{3, 7});
    EXPECT_EQ(g.triggerLabels.size(), 2u);
    g.Clear();
    EXPECT_FALSE(g.Allocated());
    EXPECT_TRUE(g.TriggerMarks().empty());
    EXPECT_EQ(GraphTimeText(kNullTime), "");
}

} // namespace
} // namespace corvid
