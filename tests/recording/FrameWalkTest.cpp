// The frame walk over recordings written by corvid-mkcard: across segment
// boundaries with and without event records, and to its end at a damaged record.
#include <gtest/gtest.h>

#include "HistoryTestCard.h"
#include "recording/FrameWalk.h"

namespace corvid {
namespace {

struct WalkCase {
    int paramCount;
    std::string damage;
    uint32_t wantFrames;
};

class FrameWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(FrameWalk, VisitsEveryFrameInOrder) {
    const WalkCase& c = GetParam();
    histtest::TestCard card;
    const std::string json = R"({"model": 30, "paramCount": )" + std::to_string(c.paramCount) + ", " +
                             histtest::Areas(10) + R"(,
      "continuous": {"firstSequence": 500, "recordings": [{"segments": [4, 3, 5], "rate": 5, "keyInterval": 3,
                     "pictureCycle": 3}]},
      "damage": [)" + c.damage + "]}";
    ASSERT_TRUE(histtest::OpenTestCard(json, "walk-" + std::to_string(c.paramCount) + std::to_string(c.wantFrames), card));
    const RecordReadFn read = RecordReaderFor(card.device);
    FrameWalkOptions opt;
    opt.extraCount = uint8_t(c.paramCount);
    opt.areaFirst = 1000000;
    opt.areaLast = 1000999;
    uint32_t s = 1000000 + c.paramCount + 1;   // the first frame of the first segment
    CFrameRecord rec;
    ASSERT_TRUE(ReadPictureRecord(read, s, rec));
    uint32_t frames = 1;
    while (true) {
        CFrameRecord next;
        const uint32_t n = NextFrameRecord(read, s, rec, opt, &next);
        if (n == kNoFrameSector) break;
        EXPECT_GT(n, s);
        EXPECT_EQ(next.pictureSector.Get(), n);
        EXPECT_EQ(next.frameSequence.Get(), rec.frameSequence.Get() + 1);
        rec = next;
        s = n;
        ASSERT_LE(++frames, 100u);
    }
    EXPECT_EQ(frames, c.wantFrames);
    EXPECT_EQ(rec.frameSequence.Get(), 500 + c.wantFrames - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameWalk,
    testing::Values(WalkCase{1, "", 12}, WalkCase{0, "", 12},
                    // Frame 6's identity repeat is broken: the walk ends after frame 5.
                    WalkCase{1, R"({"target": "continuous", "recording": 0, "frame": 6, "record": "data", "offset": 0})", 6},
                    // Frame 2's chunk length points past the area.
                    WalkCase{1, R"({"target": "continuous", "recording": 0, "frame": 2, "record": "picture", "offset": 435, "value": 255})", 3}));

} // namespace
} // namespace corvid
