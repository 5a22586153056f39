// The analysis of card images: the three lists, their row texts, progress,
// wrapped rings, marks, generations, damage and cancellation.
#include <gtest/gtest.h>

#include "AnalyseTestCard.h"
#include "jobs/AnalyseJob.h"
#include "jobs/JobContext.h"
#include "jobs/JobKinds.h"
#include "recording/IndexRecord.h"

namespace corvid {
namespace {

using namespace analysetest;

// Two continuous recordings (one of three segments), a parking-mode one, an event
// with two triggering records between two kind-5 segments, two history recordings.
std::string PlainCard() {
    return Card(R"("continuous": {"recordings": [)" + Rec("10:00:00", "6") + ", " + Rec("10:10:00", "4, 5, 3") +
                ", " + Rec("10:20:00", "4", R"("kind": 4)") + R"(]},
        "event": {"recordings": [)" +
                Rec("10:04:00", "3", R"("kind": 5)") + ", " +
                Rec("10:05:00", "3, 3",
                    R"("kind": 2, "events": [{"segment": 1, "record": 0, "at": 3, "trigger": 1},
                                           {"segment": 1, "record": 1, "at": 3, "trigger": 2}])") +
                ", " + Rec("10:06:00", "3", R"("kind": 5)") + R"(]},
        "history": {"recordings": [{"start": "2024-05-01 10:00:00", "records": 30},
                                   {"start": "2024-05-01 11:00:00", "records": 7}]})");
}

class AnalyseCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plain_ = BuildImage(PlainCard(), "analyse-plain"); }
    static std::string plain_;
};
std::string AnalyseCard::plain_;

TEST_F(AnalyseCard, NothingWrappedListsEveryRecordingWithItsRowTexts) {
    const uint64_t before = FileHash(plain_);
    Analysed a;
    AnalysePath(a, plain_);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.session.source.isCard, 1);
    EXPECT_EQ(a.progress, (std::vector<int>{10, 30, 50, 70, 4, 5}));

    const std::vector<Row> cont{
        {"1", "2024/05/01 10:00:00", "3秒", "DEV-1", "CARD-A", 6, 1},
        {"2", "2024/05/01 10:10:00", "6秒", "DEV-1", "CARD-A", 12, 3},
        {"3", "2024/05/01 10:20:00", "2秒 (駐車モード)", "DEV-1", "CARD-A", 4, 1},
    };
    EXPECT_EQ(Rows(a.session, kListContinuous), cont);
    // The kind-5 segments join no recording; two triggering records: ", など".
    const std::vector<Row> event{{"1", "2024/05/01 10:05:00", "衝撃, など", "DEV-1", "CARD-A", 6, 2}};
    EXPECT_EQ(Rows(a.session, kListEvent), event);
    const std::vector<Row> hist{
        {"1", "2024/05/01 10:00:00", "30秒", "DEV-1", "CARD-A", 30, 0},
        {"2", "2024/05/01 11:00:00", "7秒", "DEV-1", "CARD-A", 7, 0},
    };
    EXPECT_EQ(Rows(a.session, kListHistory), hist);
    EXPECT_EQ(a.session.Rows(kListContinuous).selected, std::vector<uint8_t>(3, 0));
    EXPECT_EQ(a.session.source.continuousCount, 3);
    EXPECT_EQ(a.session.source.eventCount, 1);
    EXPECT_EQ(a.session.source.historyCount, 2);
    // S and L of the recorder partition.
    EXPECT_EQ(a.session.source.firstHeaderPosition, a.session.source.header.firstHeaderSector);
    EXPECT_GT(a.session.source.lastHeaderPosition, 1000000u);
    // The analysis never writes.
    EXPECT_EQ(FileHash(plain_), before);
}

TEST_F(AnalyseCard, ThreeSegmentsCarryRunningFirstFrameNumbers) {
    Analysed a;
    AnalysePath(a, plain_);
    ASSERT_EQ(a.result, 0);
    const auto& segs = a.session.source.continuous.at(1).segments;
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].startRecord.tag.Get(), kTagSegmentStart);
    EXPECT_EQ(segs[1].startRecord.tag.Get(), kTagSegmentStartNext);
    EXPECT_EQ(segs[2].startRecord.tag.Get(), kTagSegmentStartNext);
    EXPECT_EQ(segs[0].firstFrame, 0u);
    EXPECT_EQ(segs[1].firstFrame, 4u);
    EXPECT_EQ(segs[2].firstFrame, 9u);
    EXPECT_EQ(segs[2].frameCount, 3u);
}

TEST_F(AnalyseCard, CancellationDuringTheEventScanLeavesContinuousEntriesUnfinished) {
    // Count the checkpoints up to the end of the continuous scan, then cancel a
    // few checkpoints into the event scan.
    Analysed count;
    int polls = 0, pollsAtContinuous = -1;
    PickSource(count.session.source, plain_);
    AnalyseControl c;
    c.poll = [&] { ++polls; return uint8_t(0); };
    c.progress = [&](int p) { if (p == kProgressContinuous) pollsAtContinuous = polls; };
    ASSERT_EQ(count.session.BuildLists(c), 0);
    ASSERT_GT(pollsAtContinuous, 0);
    ASSERT_GT(polls, pollsAtContinuous + 3);

    Analysed a;
    int n = 0;
    AnalysePath(a, plain_, [&] { return uint8_t(++n >= pollsAtContinuous + 3 ? 2 : 0); });
    EXPECT_EQ(a.result, 2);
    EXPECT_EQ(a.progress, (std::vector<int>{10, 30}));
    ASSERT_EQ(a.session.source.continuous.size(), 3u);
    EXPECT_EQ(a.session.source.continuous[0].startTime, kNullTime);
    EXPECT_FALSE(a.session.ListsBuilt());

    // Card removal at the first checkpoint of the continuous scan.
    Analysed removed;
    AnalysePath(removed, plain_, [] { return uint8_t(4); });
    EXPECT_EQ(removed.result, 4);
}

TEST_F(AnalyseCard, ListLoadJobEndsWithTwoOnACancelMessage) {
    CViewerSession session;
    PickSource(session.source, plain_);
    MessageQueue queue, window;
    JobContext ctx(queue, window, kJobListLoad);
    queue.Post({WM_JOB_CANCEL, 0, 0});
    CListLoadJob job(session);
    EXPECT_EQ(job.Run(ctx), 2);

    window.Clear();
    CViewerSession fresh;
    PickSource(fresh.source, plain_);
    CListLoadJob ok(fresh);
    EXPECT_EQ(ok.Run(ctx), 0);
    std::vector<uint64_t> positions;
    while (auto m = window.Peek())
        if (m->id == WM_JOB_PROGRESS) positions.push_back(m->wParam);
    EXPECT_EQ(positions, (std::vector<uint64_t>{10, 30, 50, 70, 4, 5}));
}

TEST(AnalyseCardImage, WrappedContinuousAreaListsTheNewestRecordingsOldestFirst) {
    // Far more frames than the small area holds: the ring wraps several times.
    std::string recs;
    std::vector<std::string> starts;
    for (int i = 0; i < 12; ++i) {
        const std::string t = "1" + std::to_string(i / 6) + ":" + std::to_string(i % 6) + "0:00";
        starts.push_back("2024/05/01 " + t);
        recs += (i ? ", " : "") + Rec(t, "3, 3");
    }
    const auto img = BuildImage(Card(R"("continuous": {"recordings": [)" + recs + "]}", 3000), "analyse-wrap");
    Analysed a;
    AnalysePath(a, img);
    ASSERT_EQ(a.result, 0);
    const auto times = Times(a.session, kListContinuous);
    ASSERT_GE(times.size(), 2u);
    ASSERT_LT(times.size(), starts.size());
    // The newest recordings, in order; only the oldest listed one may have lost
    // its first segments to the newer pass.
    const std::vector<std::string> tail(starts.end() - std::ptrdiff_t(times.size()) + 1, starts.end());
    EXPECT_EQ(std::vector<std::string>(times.begin() + 1, times.end()), tail);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_EQ(a.session.source.continuous[i].totalFrames, 6u);
}

TEST(AnalyseCardImage, WrappedHistoryAreaKeepsTheNewestRecordings) {
    std::string recs;
    for (int i = 0; i < 6; ++i)
        recs += std::string(i ? ", " : "") + R"({"start": "2024-05-01 1)" + std::to_string(i) +
                R"(:00:00", "records": 40})";
    // 60 sectors hold 120 records: the last three recordings, the third-last partly.
    const auto img = BuildImage(Card(R"("history": {"recordings": [)" + recs + "]}", 2000, 60), "analyse-hwrap");
    Analysed a;
    AnalysePath(a, img);
    ASSERT_EQ(a.result, 0);
    const auto rows = Rows(a.session, kListHistory);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back().time, "2024/05/01 15:00:00");
    EXPECT_EQ(rows.back().count, 40u);
    EXPECT_EQ(rows[rows.size() - 2].time, "2024/05/01 14:00:00");
    EXPECT_LE(rows.size(), 4u);
}

TEST(AnalyseCardImage, MarksAndGenerationsHideRecordings) {
    const std::string three = Rec("10:00:00", "3") + ", " + Rec("10:10:00", "3") + ", " + Rec("10:20:00", "3");
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> times;
    };
    const std::vector<Case> cases{
        // The deletion mark equals the pass of everything written.
        {"mark", R"("marks": {"continuous": 1}, "continuous": {"pass": 1, "recordings": [)" + three + "]}", {}},
        // The area's first record is of another generation: nothing is alive.
        {"gen-first", R"("continuous": {"recordings": [)" + Rec("10:00:00", "3", R"("generation": 7)") + ", " +
                          Rec("10:10:00", "3") + "]}",
         {}},
        // A record of an old generation ends the walk: older recordings are gone.
        {"gen-middle", R"("continuous": {"recordings": [)" + Rec("10:00:00", "3") + ", " +
                           Rec("10:10:00", "3", R"("generation": 7)") + ", " + Rec("10:20:00", "3") + "]}",
         {"2024/05/01 10:20:00"}},
        {"none", R"("continuous": {"recordings": [)" + three + "]}",
         {"2024/05/01 10:00:00", "2024/05/01 10:10:00", "2024/05/01 10:20:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = BuildImage(Card(c.body), std::string("analyse-") + c.name);
        Analysed a;
        AnalysePath(a, img);
        ASSERT_EQ(a.result, 0);
        EXPECT_EQ(Times(a.session, kListContinuous), c.times);
    }
}

TEST(AnalyseCardImage, MarkHidesTheOlderPassOfAWrappedArea) {
    std::string recs;
    for (int i = 0; i < 10; ++i) recs += std::string(i ? ", " : "") + Rec("1" + std::to_string(i) + ":00:00", "3, 3");
    const std::string body = R"("continuous": {"pass": 1, "recordings": [)" + recs + "]}";
    const auto all = BuildImage(Card(body, 3000), "analyse-markwrap-all");
    const auto marked = BuildImage(Card(R"("marks": {"continuous": 1}, )" + body, 3000), "analyse-markwrap");
    Analysed a, b;
    AnalysePath(a, all);
    AnalysePath(b, marked);
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(b.result, 0);
    const auto ta = Times(a.session, kListContinuous), tb = Times(b.session, kListContinuous);
    // The mark hides what is left of pass 1; the newer passes stay listed.
    ASSERT_FALSE(tb.empty());
    EXPECT_LT(tb.size(), ta.size());
    EXPECT_EQ(tb.back(), ta.back());
    EXPECT_TRUE(std::equal(tb.rbegin(), tb.rend(), ta.rbegin()));
}

TEST(AnalyseCardImage, DamagedNotWrappedAreaFailsWithOne) {
    // No frame of the area carries a picture record any more.
    std::string damage;
    for (int f = 0; f < 4; ++f)
        damage += std::string(f ? ", " : "") + R"({"target": "continuous", "recording": 0, "record": "picture", "frame": )" +
                  std::to_string(f) + R"(, "offset": 0})";
    const auto img = BuildImage(
        Card(R"("continuous": {"recordings": [)" + Rec("10:00:00", "4") + R"(]}, "damage": [)" + damage + "]"),
        "analyse-damaged");
    Analysed a;
    AnalysePath(a, img);
    EXPECT_EQ(a.result, 1);
    EXPECT_FALSE(a.session.ListsBuilt());
}

TEST(AnalyseCardImage, NotACardFailsWithOne) {
    const auto dir = std::filesystem::temp_directory_path() / ("analyse-notcard-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "random.img";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(char((i * 7919) >> 3));
    }
    Analysed a;
    AnalysePath(a, file.string());
    EXPECT_EQ(a.result, 1);
    Analysed missing;
    AnalysePath(missing, (dir / "missing.img").string());
    EXPECT_EQ(missing.result, 1);
    std::filesystem::remove_all(dir);
}

TEST_F(AnalyseCard, AnalyseForFormatTakesOneEntryPerAreaStart) {
    CRecordSource src;
    PickSource(src, plain_);
    std::vector<int> progress;
    AnalyseControl c;
    c.progress = [&](int p) { progress.push_back(p); };
    // The plain card's header sits where a fresh format puts it on a small card,
    // not at the fixed place of the 8 GB card: nothing is found, the result is 0.
    EXPECT_EQ(AnalyseForFormat(src, c), 0);
    EXPECT_TRUE(progress.empty() || progress == (std::vector<int>{10, 50}));
}

} // namespace
} // namespace corvid
