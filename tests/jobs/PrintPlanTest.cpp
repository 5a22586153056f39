#include <gtest/gtest.h>

#include "jobs/PrintPlan.h"

namespace corvid {
namespace {

struct SeriesCase {
    uint8_t fps;
    uint16_t secondsPerStep;
    uint32_t frameCount, current, seconds, rate;
    uint32_t step, count, lastFrame;
};

TEST(PrintPlan, SeriesStepCountAndEnd) {
    const SeriesCase cases[] = {
        // "10コマ/秒" over 2 s from frame 100 at 30 fps: every third frame, 20 pictures.
        {30, 1, 1800, 100, 2, 36000, 3, 20, 157},
        // Cut at the end of the recording: frames 100, 103, … 118 of 120.
        {30, 1, 120, 100, 2, 36000, 3, 7, 118},
        // "1コマ/秒" over 9 s: nine pictures a second apart.
        {30, 1, 1800, 0, 9, 3600, 30, 9, 240},
        // "2コマ/分" over 45 s: 1.5 pictures round up to 2.
        {30, 1, 1800, 0, 45, 120, 900, 2, 900},
        // An interval recording of one frame a minute, "1コマ/分" over 3 s: one picture.
        {2, 60, 100, 10, 3, 60, 60, 1, 10},
        // The last frame alone.
        {30, 1, 300, 299, 5, 108000, 1, 1, 299},
    };
    for (const SeriesCase& c : cases) {
        const PrintSeries s = PlanPrintSeries(c.fps, c.secondsPerStep, c.frameCount, c.current, c.seconds, c.rate);
        EXPECT_EQ(s.first, c.current);
        EXPECT_EQ(s.step, c.step) << c.rate;
        EXPECT_EQ(s.count, c.count) << c.rate << " from " << c.current;
        EXPECT_EQ(s.Frame(s.count - 1), c.lastFrame);
        EXPECT_LT(s.Frame(s.count - 1), c.frameCount);
    }
}

TEST(PrintPlan, ShownFrameIsOnePicture) {
    const PrintSeries s = PrintShownFrame(42);
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.Frame(0), 42u);
}

TEST(PrintPlan, NinePicturesMakeNineOrThreePages) {
    EXPECT_EQ(PrintPageCount(kPrintOneUp, 9), 9u);
    EXPECT_EQ(PrintPageCount(kPrintFourUp, 9), 3u);
    EXPECT_EQ(PrintPageCount(kPrintFourUp, 8), 2u);
    EXPECT_EQ(PrintPageCount(kPrintFourUp, 1), 1u);
    EXPECT_EQ(PrintPagePictures(kPrintFourUp, 3, 9), std::vector<uint32_t>{8});
    EXPECT_EQ(PrintPagePictures(kPrintFourUp, 2, 9), (std::vector<uint32_t>{4, 5, 6, 7}));
    EXPECT_EQ(PrintPagePictures(kPrintOneUp, 9, 9), std::vector<uint32_t>{8});
    EXPECT_TRUE(PrintPagePictures(kPrintOneUp, 10, 9).empty());
}

TEST(PrintPlan, SwitchingLayoutsKeepsThePicture) {
    // Page 3 of four-up shows pictures 9…12; one-up goes to its first, page 9.
    EXPECT_EQ(PrintPageAfterSwitch(kPrintFourUp, kPrintOneUp, 3), 9u);
    EXPECT_EQ(PrintPageAfterSwitch(kPrintFourUp, kPrintOneUp, 1), 1u);
    // One-up page 6 (picture 6) lies on four-up page 2, page 4 on page 1.
    EXPECT_EQ(PrintPageAfterSwitch(kPrintOneUp, kPrintFourUp, 6), 2u);
    EXPECT_EQ(PrintPageAfterSwitch(kPrintOneUp, kPrintFourUp, 4), 1u);
    EXPECT_EQ(PrintPageAfterSwitch(kPrintOneUp, kPrintFourUp, 5), 2u);
}

TEST(PrintPlan, TextSizeByPaperAndLayout) {
    struct Case { int paper; int one, four; };
    const Case cases[] = {
        {8, 26, 14}, {63, 26, 14}, {9, 20, 10}, {10, 20, 10}, {11, 10, 6}, {64, 10, 6},
        {66, 30, 16}, {1, 20, 10}, {0, 20, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintTextSize(c.paper, kPrintOneUp), c.one) << c.paper;
        EXPECT_EQ(PrintTextSize(c.paper, kPrintFourUp), c.four) << c.paper;
    }
}

} // namespace
} // namespace corvid
