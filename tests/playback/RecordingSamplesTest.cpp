// The per-frame sample table of a recording, checked against the values the card's
// scenario puts into each frame (the track is interpolated linearly between its points).
#include <gtest/gtest.h>

#include <cmath>

#include "PlaybackFixture.h"
#include "playback/RecordingSamples.h"
#include "playback/ViewerSession.h"
#include "record/Position.h"

namespace corvid::test {
namespace {

// A continuous recording of 20 frames at 5 per second and a history recording of 8 log
// records at 2 per second, both on the same track: a fix from 0 s to 2 s, no fix from
// 2 s to 3 s, a fix again from 3 s on.
const char* kSamplesCard = R"({
  "model": 30, "header": {"historyInterval": 1},
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [10, 10], "rate": 5, "keyInterval": 5,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 36, "heading": 90, "acc": [100, -200, 1000]},
               {"t": 2, "gps": false, "lat": 35.68, "lon": 139.76, "speed": 72, "heading": 90, "acc": [-300, 400, 900]},
               {"t": 3, "lat": 35.70, "lon": 139.80, "speed": 18, "heading": 180, "acc": [0, 0, 1000]}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 12:00:00", "records": 8,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 36, "heading": 90, "acc": [100, -200, 1000]},
               {"t": 2, "gps": false, "lat": 35.68, "lon": 139.76, "speed": 72, "heading": 90, "acc": [-300, 400, 900]},
               {"t": 3, "lat": 35.70, "lon": 139.80, "speed": 18, "heading": 180, "acc": [0, 0, 1000]}]}]}
})";

struct Expected {
    int second;           // seconds after the start
    bool fix;
    int x, y, z;          // thousandths of G
    double speed;         // km/h
    double lat, lon;      // Tokyo datum degrees as the scenario gives them
    double heading;
};

struct Case {
    uint8_t kind;
    uint32_t frame;
    Expected e;
};

// Frame f of the continuous recording is at f / 5 s, log record r at r / 2 s.
const Case kCases[] = {
    {kKindContinuous, 0, {0, true, 100, -200, 1000, 36, 35.68, 139.76, 90}},
    {kKindContinuous, 5, {1, true, -100, 100, 950, 54, 35.68, 139.76, 90}},     // halfway to the 2 s point
    {kKindContinuous, 12, {2, false, -180, 240, 940, 50.4, 0, 0, 0}},           // no fix at 2.4 s
    {kKindContinuous, 19, {3, true, 0, 0, 1000, 18, 35.70, 139.80, 180}},        // after the last point
    {kKindHistory, 0, {0, true, 100, -200, 1000, 36, 35.68, 139.76, 90}},
    {kKindHistory, 1, {0, true, 0, -50, 975, 45, 35.68, 139.76, 90}},          // 0.5 s: a quarter of the way
    {kKindHistory, 5, {2, false, -150, 200, 950, 45, 0, 0, 0}},                // 2.5 s
    {kKindHistory, 7, {3, true, 0, 0, 1000, 18, 35.70, 139.80, 180}},
};

class RecordingSamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto image = CachedCard("samples", kSamplesCard);
        ASSERT_FALSE(image.empty());
        PickSource(session_.source, image.string());
        ASSERT_EQ(session_.BuildLists(AnalyseControl{}), 0);
    }
    CViewerSession session_;
};

TEST_F(RecordingSamplesTest, EveryFrameCarriesTheScenarioValues) {
    CRecordingSamples continuous, history;
    ASSERT_TRUE(continuous.Load(session_, kKindContinuous, 0));
    EXPECT_EQ(continuous.Count(), 20u);
    EXPECT_EQ(continuous.framesPerSecond, 5);
    ASSERT_TRUE(history.Load(session_, kKindHistory, 0));
    EXPECT_EQ(history.Count(), 8u);
    EXPECT_EQ(history.unreadFrames, 0u);
    for (const Case& c : kCases) {
        const CRecordingSamples& s = c.kind == kKindHistory ? history : continuous;
        const uint32_t f = c.frame;
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " frame " << f);
        const TimeValue start = c.kind == kKindHistory ? MakeValidTime(2024, 5, 1, 12, 0, 0)
                                                       : MakeValidTime(2024, 5, 1, 10, 0, 0);
        EXPECT_EQ(s.times[f], start + c.e.second);
        EXPECT_EQ(s.x[f], c.e.x);
        EXPECT_EQ(s.y[f], c.e.y);
        EXPECT_EQ(s.z[f], c.e.z);
        EXPECT_NEAR(s.speedKmh[f], c.e.speed, 0.036);
        EXPECT_EQ(s.FixValid(f), c.e.fix);
        if (c.e.fix) {
            const Wgs84Position p = TokyoToWgs84(int32_t(std::lround(c.e.lat * 600000)),
                                                 int32_t(std::lround(c.e.lon * 600000)), 0);
            EXPECT_NEAR(s.latitude[f], p.latitude, 1e-7);
            EXPECT_NEAR(s.longitude[f], p.longitude, 1e-7);
            EXPECT_NEAR(s.heading[f], c.e.heading, 1e-4);
        } else {
            EXPECT_EQ(s.latitude[f], 0.0);
            EXPECT_EQ(s.longitude[f], 0.0);
        }
    }
    // The whole-km/h column the history search reads: truncated, also without a fix.
    EXPECT_EQ(continuous.speed[0], 36);
    EXPECT_EQ(continuous.speed[12], 50);
}

TEST_F(RecordingSamplesTest, MissingRecordingOrCancelledReadGivesNothing) {
    CRecordingSamples s;
    EXPECT_FALSE(s.Load(session_, kKindEvent, 0));
    EXPECT_FALSE(s.Load(session_, kKindContinuous, 1));
    EXPECT_EQ(s.Count(), 0u);
    session_.currentKind = kKindContinuous;
    session_.currentIndex = 0;
    ASSERT_TRUE(session_.LoadRecording());
    EXPECT_FALSE(s.Read(session_, [] { return true; }));
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_TRUE(s.Read(session_, [] { return false; }));
    EXPECT_EQ(s.Count(), 20u);
}

} // namespace
} // namespace corvid::test
