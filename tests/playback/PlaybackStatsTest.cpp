// The viewing figures: median and 95th percentile of the picture-to-sound offsets,
// paint mean and worst, and the JSON object the viewer writes.
#include "playback/PlaybackStats.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace corvid {
namespace {

TEST(PlaybackStatsTest, MedianAndPercentileOfAbsoluteValues)
{
    // Each case gives values with the expected median and 95th percentile of their absolute
    // values; an empty list gives 0 for both, and {1, -2, 3, -4} becomes 1..4 with median 2.5 and
    // nearest rank ceil(0.95 × 4) = 4.
    const struct {
        std::vector<double> values;
        double median, p95;
    } cases[] = {
        {{}, 0, 0},
        {{-7}, 7, 7},
        {{1, -2, 3, -4}, 2.5, 4},
        // 20 values 1..20: nearest rank of 95 % is the 19th.
        {{20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 10.5, 19},
    };
    // The last case is given in descending order, so both figures must come from sorted values:
    // the median averages the 10th and 11th (10 and 11 → 10.5).
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MedianAbs(c.values), c.median);
        EXPECT_DOUBLE_EQ(Percentile95Abs(c.values), c.p95);
    }
}

TEST(PlaybackStatsTest, WritesOneJsonObjectWithEveryFigure)
{
    PlaybackStats s;
    s.seconds = 10.25;
    s.framesShown = 300;
    s.picturesDecoded = 302;
    s.ticks = 301;
    s.ticksLost = 1;
    // Absolute offsets 10, 5, 20 sort to 5, 10, 20: median 10, and nearest rank ceil(0.95 × 3) = 3
    // picks 20.
    s.avOffsetsMs = {-10, 5, 20};
    // Paint mean (2 + 4 + 9) / 3 = 5, worst 9.
    s.paintMs = {2, 4, 9};
    const auto path = std::filesystem::path(testing::TempDir()) / "corvid-stats.json";
    ASSERT_TRUE(WritePlaybackStats(path.string(), s));
    std::ifstream in(path);
    const nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), 10.25);
    EXPECT_EQ(j["framesShown"], 300);
    EXPECT_EQ(j["picturesDecoded"], 302);
    EXPECT_EQ(j["ticks"], 301);
    EXPECT_EQ(j["ticksLost"], 1);
    EXPECT_DOUBLE_EQ(j["avOffsetMedianMs"].get<double>(), 10);
    EXPECT_DOUBLE_EQ(j["avOffsetP95Ms"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(j["paintMeanMs"].get<double>(), 5);
    EXPECT_DOUBLE_EQ(j["paintWorstMs"].get<double>(), 9);
    // Nine keys: the five counts copied from the struct plus the four derived figures, and nothing
    // more.
    EXPECT_EQ(j.size(), 9u);
    std::filesystem::remove(path);
    // A path in a folder that does not exist makes the write return false.
    EXPECT_FALSE(WritePlaybackStats("/nonexistent-folder/stats.json", s));
}

} // namespace
} // namespace corvid
