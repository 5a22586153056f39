// The history search over plain sample arrays: the speed and acceleration rules, the
// first sample, an acceleration search without axes, the 1000-hit cap, and the job's
// cancel through its thread queue.
#include "jobs/HistorySearch.h"
#include "jobs/JobContext.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvid {
namespace {

struct Case {
    const char* name;
    std::vector<uint16_t> speed;
    std::vector<int16_t> x, y, z;
    HistorySearchCriteria criteria;
    std::vector<uint32_t> hits;
};

HistorySearchCriteria Speed(uint16_t s)
{
    HistorySearchCriteria c;
    c.bySpeed = true;
    c.speed = s;
    return c;
}

HistorySearchCriteria Axes(bool x, bool y, bool z, uint16_t ax, uint16_t ay, uint16_t az)
{
    HistorySearchCriteria c;
    c.byAcceleration = true;
    c.axisX = x, c.axisY = y, c.axisZ = z;
    c.accelX = ax, c.accelY = ay, c.accelZ = az;
    return c;
}

class HistorySearchCases : public testing::TestWithParam<Case> {};

TEST_P(HistorySearchCases, FindsTheCrossings)
{
    const Case& c = GetParam();
    HistorySamples samples{c.x, c.y, c.z, c.speed};
    std::vector<uint32_t> hits{99}; // cleared by the search
    EXPECT_EQ(SearchHistory(samples, c.criteria, hits), kSearchDone);
    EXPECT_EQ(hits, c.hits);
}

HistorySearchCriteria SpeedAndX(uint16_t s, uint16_t ax)
{
    HistorySearchCriteria c = Axes(true, false, false, ax, 0, 0);
    c.bySpeed = true;
    c.speed = s;
    return c;
}

HistorySearchCriteria AccelerationWithoutAxes(bool speedToo)
{
    HistorySearchCriteria c = Axes(false, false, false, 500, 500, 500);
    c.bySpeed = speedToo;
    c.speed = 30;
    return c;
}

const std::vector<int16_t> kZeros6(6, 0);

INSTANTIATE_TEST_SUITE_P(
    Table, HistorySearchCases,
    testing::Values(
        // Threshold 0: every moment the vehicle comes to a stop (frames 2 and 6), and
        // not the frames that stay stopped or start off.
        Case{"stops", {10, 5, 0, 0, 3, 8, 0, 0}, {}, {}, {}, Speed(0), {2, 6}},
        // Speed rising to 40 or beyond from below: 3 (35 → 40) and 6 (20 → 55).
        Case{"speedUp", {30, 35, 40, 45, 20, 38, 55}, {}, {}, {}, Speed(40), {2, 6}},
        // Above the threshold from the first sample: sample 0 is never a hit.
        Case{"firstSample", {60, 61, 62, 63}, {}, {}, {}, Speed(40), {}},
        // 0.50 G on X alone: up to 500 or more from below 500 (1, 5), down to -500 or
        // less from above -500 (3); Y and Z are ignored.
        Case{"xAlone",
             {},
             {0, 500, 400, -500, -600, 700},
             {900, -900, 900, -900, 900, -900},
             {0, 0, 0, 0, 0, 0},
             Axes(true, false, false, 500, 0, 0),
             {1, 3, 5}},
        // Two axes must both cross at the same sample.
        Case{"xAndZ",
             {},
             {0, 600, 0, 600, 0, 0},
             kZeros6,
             {0, 0, 0, 700, 0, 0},
             Axes(true, false, true, 500, 0, 500),
             {3}},
        // Axis threshold 0: reaching 0 from non-zero (1) or changing sign (4, 6); leaving
        // 0 (3) is neither.
        Case{"axisZero", {}, {5, 0, 0, -3, 4, 4, -2}, {}, {}, Axes(true, false, false, 0, 0, 0), {1, 4, 6}},
        // Acceleration ticked without axes and without speed: nothing.
        Case{"noAxes", {0, 50, 0, 50}, {0, 900, 0, 900}, {0, 900, 0, 900}, {0, 900, 0, 900},
             AccelerationWithoutAxes(false), {}},
        // ... with speed: the speed alone decides.
        Case{"noAxesWithSpeed", {0, 50, 0, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
             AccelerationWithoutAxes(true), {1, 3}},
        // Speed and acceleration together: both conditions at the same sample.
        Case{"speedAndX", {0, 40, 0, 40, 40}, {0, 0, 0, 800, 0}, {}, {}, SpeedAndX(30, 500), {3}},
        // Neither box ticked.
        Case{"nothingTicked", {0, 50}, {0, 900}, {0, 900}, {0, 900}, HistorySearchCriteria{}, {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HistorySearch, StopsAtTheCapWithThe1000FirstHits)
{
    // Speed toggling 0, 50, 0, 50 …: every odd sample reaches 30.
    std::vector<uint16_t> speed(3000);
    for (size_t i = 0; i < speed.size(); ++i)
        speed[i] = (i % 2) ? 50 : 0;
    std::vector<uint32_t> hits;
    EXPECT_EQ(SearchHistory({{}, {}, {}, speed}, Speed(30), hits), kSearchCapped);
    ASSERT_EQ(hits.size(), 1000u);
    EXPECT_EQ(hits.front(), 1u);
    EXPECT_EQ(hits.back(), 1999u);

    // 999 hits end normally.
    speed.resize(1999);
    EXPECT_EQ(SearchHistory({{}, {}, {}, speed}, Speed(30), hits), kSearchDone);
    EXPECT_EQ(hits.size(), 999u);
}

TEST(HistorySearch, JobEndsOnCancelOrRemovalWithNoHits)
{
    std::vector<uint16_t> speed(100);
    for (size_t i = 0; i < speed.size(); ++i)
        speed[i] = (i % 2) ? 50 : 0;
    for (const uint32_t message : {WM_JOB_CANCEL, WM_CARD_REMOVED}) {
        MessageQueue queue, window;
        queue.Post({message, 0, 0});
        JobContext context(queue, window, 13);
        CHistorySearchJob job({{}, {}, {}, speed}, Speed(30));
        const uint8_t code = job.Run(context);
        EXPECT_EQ(code, message == WM_JOB_CANCEL ? 2 : 4);
        EXPECT_TRUE(job.hits.empty());
    }
    // Undisturbed, the same job finds its 50 hits and reports progress.
    MessageQueue queue, window;
    JobContext context(queue, window, 13);
    CHistorySearchJob job({{}, {}, {}, speed}, Speed(30));
    EXPECT_EQ(job.Run(context), 0);
    EXPECT_EQ(job.hits.size(), 50u);
    bool sawProgress = false;
    while (auto m = window.Peek())
        sawProgress = sawProgress || m->id == WM_JOB_PROGRESS;
    EXPECT_TRUE(sawProgress);
}

} // namespace
} // namespace corvid
