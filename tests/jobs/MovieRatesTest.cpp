#include "jobs/MovieRates.h"

#include <gtest/gtest.h>

using namespace corvid;

namespace {
std::vector<std::string> Labels(uint8_t r, uint16_t t) {
    std::vector<std::string> out;
    for (const RateChoice& c : FrameRateChoices(r, t)) out.push_back(c.label + "=" + std::to_string(c.value));
    return out;
}
} // namespace

TEST(MovieRates, ChoicesFollowTheRecordingsRateAndStep)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Labels(30, 1), (V{"30コマ/秒=30", "15コマ/秒=15", "10コマ/秒=10", "5コマ/秒=5", "1コマ/秒=1"}));
    EXPECT_EQ(Labels(12, 1), (V{"10コマ/秒=10", "5コマ/秒=5", "1コマ/秒=1"}));
    EXPECT_EQ(Labels(2, 60), (V{"2コマ/分=2", "1コマ/分=1"}));
    EXPECT_EQ(Labels(1, 60), (V{"1コマ/分=1"}));
    EXPECT_EQ(Labels(6, 3600), (V{"6コマ/時=6"}));
    EXPECT_EQ(Labels(12, 3600), (V{"12コマ/時=12", "6コマ/時=6"}));
    EXPECT_EQ(FrameStep(30, 10), 3u);
    EXPECT_EQ(FrameStep(5, 5), 1u);
}

// Frames at 5 per second from t0; frame f shows t0 + f / 5.
struct FiveFps {
    TimeValue t0 = 1714525200;
    uint32_t calls = 0;
    uint8_t operator()(uint32_t f, TimeValue& t) {
        ++calls;
        t = t0 + f / 5;
        return 0;
    }
};

TEST(MovieRates, SectionSearchBisectsThenScansToTheSectionsFrames)
{
    FiveFps clock;
    const uint32_t n = 100000;
    MovieSection s;
    int lastProgress = -1;
    bool monotonic = true;
    const uint8_t r = FindMovieSection(
        n, clock.t0 + 1000, clock.t0 + 2000, false, 5, std::ref(clock),
        [&](int p) { monotonic = monotonic && p >= lastProgress; lastProgress = p; }, s);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s.startFrame, 5000u);   // first frame at t0 + 1000
    EXPECT_EQ(s.endFrame, 10005u);    // one past the last frame at t0 + 2000
    // Two bisections of ~17 steps and scans of fewer than 513 frames each.
    EXPECT_LT(clock.calls, 2 + 2 * 20 + 2 * 513u);
    EXPECT_EQ(lastProgress, 50);
    EXPECT_TRUE(monotonic);
}

TEST(MovieRates, WholeRecordingAndEmptySectionCases)
{
    FiveFps clock;
    MovieSection s;
    // Start not before end with the whole-recording flag: every frame.
    EXPECT_EQ(FindMovieSection(300, clock.t0 + 50, clock.t0 + 10, true, 5, std::ref(clock), {}, s), 0);
    EXPECT_EQ(s.startFrame, 0u);
    EXPECT_EQ(s.endFrame, 300u);

    // A section inside a gap of the recording's clock: no frame lies inside, so the
    // section is taken back from its end by its length.
    TimeValue t0 = clock.t0;
    auto gap = [&](uint32_t f, TimeValue& t) -> uint8_t {
        t = f < 100 ? t0 + f / 5 : t0 + 1000 + f / 5;
        return 0;
    };
    EXPECT_EQ(FindMovieSection(200, t0 + 30, t0 + 32, false, 5, gap, {}, s), 0);
    EXPECT_EQ(s.startFrame, 100u - 10u);
    EXPECT_EQ(s.endFrame, 100u);

    // A refresh that reports a cancellation stops the search with it.
    auto cancelled = [&](uint32_t, TimeValue& t) -> uint8_t { t = t0; return 2; };
    EXPECT_EQ(FindMovieSection(200, t0 + 1, t0 + 5, false, 5, cancelled, {}, s), 2);
}
