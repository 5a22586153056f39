/*
 * Checks the still-picture export. It covers the rates a recording offers, how a series of frames
 * is planned and limited, how files are named, and which folder and seconds inputs are refused at
 * the start. CStillConvertJob runs on a small generated card with a fake renderer, once through
 * BGR pictures and once through planes, to check the written files, progress, cancel, card removal
 * and a lost renderer. The real sphere renderer checks that rendering on workers writes the same
 * files as rendering one picture at a time. The command-line tool is run without a display, and
 * its JPEGs are read back with djpeg.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ForwardingRenderer.h"
#include "InterruptAt.h"
#include "cli/CliRunner.h"
#include "jobs/FakeFrameRenderer.h"
#include "jobs/FrameRenderer.h"
#include "jobs/JobContext.h"
#include "jobs/StillConvert.h"
#include "jobs/SphereFrameRenderer.h"
#include "jobs/StillPlan.h"
#include "platform/MessageQueue.h"
#include "playback/SphereRenderer.h"
#include "playback/ViewerSession.h"
#include "record/TimeText.h"
#include "tools/UserPrompt.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// 250 frames at 30 per second (two segments of 125), small pictures.
const char* kStillCard = R"({
  "model": 30, "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [125, 125], "rate": 30, "keyInterval": 30,
     "resolution": 3, "pictureCycle": 30, "sound": false}]}
})";

// Builds the card once per process and caches its path in a static. A failed build leaves the path
// empty, so each later call retries and reports the error again.
fs::path StillCard() {
    static fs::path path;
    if (path.empty()) {
        std::string err;
        path = test::BuildCard(kStillCard, "still-jobs", &err);
        EXPECT_FALSE(path.empty()) << err;
    }
    return path;
}

fs::path FreshDir(const std::string& name) {
    // The process id in the name keeps parallel test runs apart, and remove_all clears leftovers
    // from an earlier run so listings start empty.
    const fs::path dir = fs::temp_directory_path() / ("corvid-still-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Lists only top-level names: subfolders appear by name, and their contents are not listed.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(StillRateItems, FollowTheRecordingsRateAndStep) {
    struct Case {
        uint8_t fps;
        uint16_t step;
        std::vector<std::string> labels;
        std::vector<uint32_t> values;
    };
    // Values are pictures per hour: 30 a second is 108000, 2 a minute is 120. The first item
    // matches the recording's own rate of fps frames per step seconds; a step of 5 seconds offers
    // nothing.
    const Case cases[] = {
        {30, 1, {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         {108000, 54000, 36000, 18000, 3600, 120, 60, 12, 6}},
        {10, 1, {"10コマ/秒", "5コマ/秒", "1コマ/秒", "2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"},
         {36000, 18000, 3600, 120, 60, 12, 6}},
        {2, 60, {"2コマ/分", "1コマ/分", "12コマ/時", "6コマ/時"}, {120, 60, 12, 6}},
        {1, 60, {"1コマ/分", "12コマ/時", "6コマ/時"}, {60, 12, 6}},
        {12, 3600, {"12コマ/時", "6コマ/時"}, {12, 6}},
        {6, 3600, {"6コマ/時"}, {6}},
        {30, 5, {}, {}},
    };
    for (const Case& c : cases) {
        const auto items = StillRateItems(c.fps, c.step);
        std::vector<std::string> labels;
        std::vector<uint32_t> values;
        for (const auto& i : items) labels.push_back(i.label), values.push_back(i.value);
        EXPECT_EQ(labels, c.labels) << int(c.fps) << "/" << c.step;
        EXPECT_EQ(values, c.values) << int(c.fps) << "/" << c.step;
    }
}

TEST(StillSeries, TenPerSecondOverTwoSecondsFromFrame100) {
    // At 30 fps, 36000 an hour is 10 a second, so every third frame; 2 seconds give 20 pictures,
    // from 100 to 157.
    const StillSeries s = PlanStillSeries(30, 1, 250, 100, 2, 36000);
    EXPECT_EQ(s.step, 3u);
    EXPECT_EQ(s.count, 20u);
    std::vector<uint32_t> expected;
    for (uint32_t f = 100; f <= 157; f += 3) expected.push_back(f);
    EXPECT_EQ(s.Frames(), expected);
}

TEST(StillSeries, StopsAtTheLastFrameAndRoundsUpPartSteps) {
    // 10 per second for 2 s from frame 240 of 250 would reach 300: 240, 243, 246, 249.
    EXPECT_EQ(PlanStillSeries(30, 1, 250, 240, 2, 36000).Frames(), (std::vector<uint32_t>{240, 243, 246, 249}));
    // 2 per minute for 1 s: no whole picture, but the part step still takes the first.
    const StillSeries part = PlanStillSeries(30, 1, 250, 10, 1, 120);
    // 120 an hour at 30 fps is one picture per 900 frames. One second is only part of a step, and
    // it still takes the first frame alone.
    EXPECT_EQ(part.step, 900u);
    EXPECT_EQ(part.Frames(), (std::vector<uint32_t>{10}));
    // Interval recordings count 3600 frames per hour.
    EXPECT_EQ(PlanStillSeries(2, 60, 1000, 0, 90, 120).step, 30u);
    // The limit is the seconds left after the current frame: (250 − 100) / 30 = 5. On the interval
    // recording each frame counts as a second, giving 150.
    EXPECT_EQ(StillSecondsLimit(30, 1, 250, 100), 5u);
    EXPECT_EQ(StillSecondsLimit(2, 60, 250, 100), 150u);
}

TEST(StillFileName, PadsTheFrameNumberByTheFrameCount) {
    const TimeValue t = MakeValidTime(2024, 5, 1, 10, 0, 3);
    struct Case {
        uint32_t frameCount;
        const char* suffix;
    };
    // Frame numbers print as frame + 1, zero-padded to as many digits as frameCount has: 250 gives
    // 101, 1000 gives 0101 and 10000 gives 00101. A longer number is not cut, so 99 still gives
    // 101.
    for (const Case& c : {Case{250, "_101.jpg"}, Case{99, "_101.jpg"}, Case{1000, "_0101.jpg"},
                          Case{9999, "_0101.jpg"}, Case{10000, "_00101.jpg"}, Case{100, "_101.jpg"}})
        EXPECT_EQ(StillFileName("/out", t, 100, c.frameCount), std::string("/out/20240501_100003") + c.suffix)
            << c.frameCount;
    // A trailing slash on the folder does not double, and frame 4 with 99 frames pads to two
    // digits.
    EXPECT_EQ(StillFileName("/out/", t, 4, 99), "/out/20240501_100003_05.jpg");
}

TEST(StillStart, RefusesWhatTheDialogRefuses) {
    const fs::path dir = FreshDir("checks");
    uint32_t seconds = 0;
    EXPECT_EQ(CheckStillStart((dir / "missing").string(), "2", seconds), "指定したフォルダが存在していません。");
    EXPECT_EQ(CheckStillStart(dir.string() + "/" + std::string(230, 'a'), "2", seconds),
              "指定したフォルダが存在していません。");
    const fs::path wild = dir / "a*b";
    fs::create_directories(wild);
    EXPECT_EQ(CheckStillStart(wild.string(), "2", seconds), "ファイル名に利用できない文字が含まれています。");
    fs::path deep = dir;
    while (deep.string().size() + 33 <= 254) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    EXPECT_EQ(CheckStillStart(deep.string(), "2", seconds), "ファイル名が長すぎます。");
    // Seconds must be a positive whole number that fits. Zero, empty, letters, a minus sign,
    // trailing text and overflow are all refused.
    for (const char* bad : {"0", "", "abc", "-3", "2x", "99999999999"})
        EXPECT_EQ(CheckStillStart(dir.string(), bad, seconds), "有効な数値を入力してください。") << bad;
    // An empty result means accepted, with the parsed seconds written to the out parameter.
    EXPECT_EQ(CheckStillStart(dir.string(), "12", seconds), "");
    EXPECT_EQ(seconds, 12u);
}

// Records every Tell text and answers no to every Ask; each message must carry the
// still-conversion caption.
struct Told : IUserPrompt {
    std::vector<std::string> texts;
    bool Ask(const std::string&, const std::string&, bool) override { return false; }
    void Tell(const std::string& caption, const std::string& text) override {
        EXPECT_EQ(caption, "静止画変換");
        texts.push_back(text);
    }
};

// Each case runs through the BGR pictures and through the planes path.
class StillJob : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        renderer.planes = GetParam();
        PickSource(session.source, StillCard().string());
        ASSERT_EQ(session.BuildLists(AnalyseControl{}), 0);
        session.currentKind = kKindContinuous;
        session.currentIndex = 0;
        ASSERT_TRUE(session.LoadRecording());
        ASSERT_EQ(session.params.frameCount, 250u);
        // The fake renderer posts its scripted messages into the same queue the job context reads.
        renderer.queue = &queue;
    }
    // Frames 100 to 157, step 3. The job stays in the fixture so tests can read its files after
    // Run.
    uint8_t RunSeries(const fs::path& dir) {
        StillSettings s{dir.string(), StillMode::Series, 100, 2, 36000};
        job = std::make_unique<CStillConvertJob>(session, renderer, &told, s);
        JobContext context(queue, window, 4);
        return job->Run(context);
    }
    CViewerSession session;
    test::FakeRenderer renderer;
    MessageQueue queue, window;
    Told told;
    std::unique_ptr<CStillConvertJob> job;
};

TEST_P(StillJob, SeriesWritesTheFramesNamedByTimeAndNumber) {
    const fs::path dir = FreshDir("series");
    ASSERT_EQ(RunSeries(dir), kDone);
    std::set<std::string> expected;
    // Expected names use each frame's time as the session computes it, so the check does not rest
    // on the card's start time.
    for (uint32_t f = 100; f <= 157; f += 3) {
        session.UpdateFrameTime(f, kKindContinuous);
        expected.insert(FormatTimePattern(session.frame.time, "%Y%m%d_%H%M%S") + "_" + std::to_string(f + 1) + ".jpg");
    }
    EXPECT_EQ(expected.size(), 20u);
    EXPECT_EQ(Listing(dir), expected);
    EXPECT_EQ(job->files.size(), 20u);
    EXPECT_TRUE(told.texts.empty());
    // Progress: the accumulator starts at the picture count and grows by 100000 / 20.
    int last = -1;
    while (auto m = window.Peek())
        if (m->id == WM_JOB_PROGRESS) last = int(m->wParam);
    // (20 + 20 × 5000) / 1000 = 100.
    EXPECT_EQ(last, (20 + 20 * 5000) / 1000);
}

TEST_P(StillJob, CancelRemovesWhatItWrote) {
    struct Case {
        uint32_t message;
        uint8_t result;
    };
    // Cancel and card removal both remove the files but return different results.
    for (const Case c : {Case{WM_JOB_CANCEL, kCancelled}, Case{WM_CARD_REMOVED, kCardRemoved}}) {
        const fs::path dir = FreshDir("cancel");
        fs::create_directories(dir / "kept");
        // The fixture's renderer is reused across both cases, so its counters are reset.
        renderer.renders = 0;
        // The fake posts its message at the fifth render, so five pictures are made before the job
        // stops.
        renderer.messageAt = 5;
        renderer.message = c.message;
        EXPECT_EQ(RunSeries(dir), c.result);
        EXPECT_EQ(renderer.renders, 5);
        // Only what the job wrote is removed; the folder made beforehand stays.
        EXPECT_EQ(Listing(dir), std::set<std::string>{"kept"});
        EXPECT_TRUE(told.texts.empty());
    }
}

TEST_P(StillJob, LostRendererRemovesTheSeriesAndSaysSo) {
    const fs::path dir = FreshDir("lost");
    // Losing the renderer at the third picture removes the earlier files too and tells the user
    // once.
    renderer.lostAt = 3;
    EXPECT_EQ(RunSeries(dir), kDeviceLost);
    EXPECT_TRUE(Listing(dir).empty());
    EXPECT_EQ(told.texts, std::vector<std::string>{"変換に失敗しました。"});
}

TEST_P(StillJob, ShownFrameWritesOneFile) {
    const fs::path dir = FreshDir("shown");
    StillSettings s{dir.string(), StillMode::Shown, 7, 1, 0};
    CStillConvertJob one(session, renderer, &told, s);
    JobContext context(queue, window, 4);
    ASSERT_EQ(one.Run(context), kDone);
    ASSERT_EQ(one.files.size(), 1u);
    // substr(15) skips the 15-character date and time stem. Frame 7 is numbered 8 and padded to
    // three digits for 250 frames.
    EXPECT_EQ(fs::path(one.files[0]).filename().string().substr(15), "_008.jpg");
    EXPECT_TRUE(fs::exists(one.files[0]));
}

INSTANTIATE_TEST_SUITE_P(Paths, StillJob, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Planes" : "Pictures"; });

// The sphere renderer as the exports use it, counting the views made on the
// pipeline's workers; with `concurrent` false it offers no workers, and the job
// makes every picture on its own thread.
struct CountingRenderer : test::ForwardingRenderer {
    CountingRenderer(IFrameRenderer& inner, bool concurrent) : ForwardingRenderer(inner), concurrent(concurrent) {}
    // Workers are offered only when both the flag and the wrapped renderer allow them.
    bool RendersPlanesConcurrently() const override { return concurrent && inner.RendersPlanesConcurrently(); }
    uint8_t RenderPlanesInto(const YuvPlanes& picture, int width, int height, const YuvPlanesOut& out) const override {
        ++onWorkers;
        return inner.RenderPlanesInto(picture, width, height, out);
    }
    bool concurrent;
    mutable std::atomic<int> onWorkers{0};
};

class StillPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        PickSource(session.source, StillCard().string());
        ASSERT_EQ(session.BuildLists(AnalyseControl{}), 0);
        session.currentKind = kKindContinuous;
        session.currentIndex = 0;
        ASSERT_TRUE(session.LoadRecording());
        // The real sphere renderer is made at the recording's picture size, and Error gives the
        // reason if that fails.
        ASSERT_TRUE(renderer.Create(int(session.params.pictureWidth), int(session.params.pictureHeight)))
            << renderer.Error();
        frames = std::make_unique<CSphereFrameRenderer>(renderer);
    }
    CViewerSession session;
    CSphereRenderer renderer;
    std::unique_ptr<CSphereFrameRenderer> frames;
    MessageQueue queue, window;
    Told told;
};

// A series whose views and JPEGs are made beside the decoding writes the same
// files, byte for byte and under the same names, as one made picture by picture.
TEST_F(StillPipeline, WritesWhatOnePictureAtATimeWrites) {
    // Index 0 holds the one-at-a-time run and index 1 the pipelined run.
    std::vector<std::vector<uint8_t>> written[2];
    std::vector<std::string> names[2];
    for (int concurrent = 0; concurrent < 2; ++concurrent) {
        const fs::path dir = FreshDir(concurrent ? "pipelined" : "one-at-a-time");
        CountingRenderer counting(*frames, concurrent == 1);
        StillSettings s{dir.string(), StillMode::Series, 100, 2, 36000};   // frames 100, 103, ..., 157
        CStillConvertJob job(session, counting, &told, s);
        JobContext context(queue, window, 4);
        ASSERT_EQ(job.Run(context), kDone);
        // The pipelined run renders all 20 pictures on workers; the other renders none there.
        EXPECT_EQ(counting.onWorkers.load(), concurrent ? 20 : 0);
        ASSERT_EQ(job.files.size(), 20u);
        for (const std::string& f : job.files) {
            names[concurrent].push_back(fs::path(f).filename().string());
            std::ifstream in(f, std::ios::binary);
            written[concurrent].emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // More than 1000 bytes rules out empty or cut-off JPEGs.
            EXPECT_GT(written[concurrent].back().size(), 1000u) << f;
        }
        fs::remove_all(dir);
    }
    EXPECT_EQ(names[1], names[0]);
    for (size_t i = 0; i < written[0].size(); ++i) EXPECT_TRUE(written[1][i] == written[0][i]) << names[0][i];
    EXPECT_TRUE(told.texts.empty());
}

// Cancelled while pictures are in the making: nothing of the series stays, and
// the pictures after the cancel are not made.
TEST_F(StillPipeline, CancelLeavesNoFile) {
    const fs::path dir = FreshDir("pipelined-cancel");
    CountingRenderer counting(*frames, true);
    // From frame 0 for 8 seconds at 30 a second is 240 pictures.
    StillSettings s{dir.string(), StillMode::Series, 0, 8, 108000};   // 240 frames
    CStillConvertJob job(session, counting, &told, s);
    // Passed where the window goes, with the job's queue, 10 and WM_JOB_CANCEL, so the cancel
    // arrives while the series is under way.
    test::InterruptAt cancel(queue, 10, WM_JOB_CANCEL);
    JobContext context(queue, cancel, 4);
    EXPECT_EQ(job.Run(context), kCancelled);
    EXPECT_TRUE(Listing(dir).empty());
    // Some pictures were made on workers, but not all 240, so the cancel stopped the rest.
    EXPECT_GT(counting.onWorkers.load(), 0);
    EXPECT_LT(counting.onWorkers.load(), 240);
    EXPECT_TRUE(told.texts.empty());
    fs::remove_all(dir);
}

// The real thing through the command-line tool: headless OpenGL, no display.
TEST(StillCommand, WritesJpegPicturesThatDjpegReadsWithoutADisplay) {
    const fs::path dir = FreshDir("cli");
    // Unsetting DISPLAY and WAYLAND_DISPLAY makes the tool render with no display server.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY ";
    const test::CommandResult r = test::RunCommand(env + "'" + CORVID_CLI + "' still '" + StillCard().string() +
                                                   "' --list continuous --index 0 --from 100 --seconds 2 "
                                                   "--rate 10コマ/秒 --out '" + dir.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The tool reports the planned series: step 3 from 100, ending at 100 + 2 × 30 = 160.
    EXPECT_NE(r.out.find("\"step\": 3, \"from\": 100, \"end\": 160"), std::string::npos) << r.out;
    const std::set<std::string> names = Listing(dir);
    ASSERT_EQ(names.size(), 20u);
    std::set<std::string> numbers;
    // Keeps only the frame-number part after the 15-character time stem.
    for (const std::string& n : names) numbers.insert(n.substr(15));
    for (uint32_t f = 100; f <= 157; f += 3) EXPECT_TRUE(numbers.count("_" + std::to_string(f + 1) + ".jpg")) << f;
    for (const std::string& n : names) {
        // djpeg decodes to PNM, and the first 15 bytes hold the header checked below.
        const test::CommandResult d = test::RunCommand("djpeg -pnm '" + (dir / n).string() + "' | head -c 15");
        ASSERT_EQ(d.status, 0) << n << d.err;
        // P6 with 1920 960 confirms a colour picture of that size.
        EXPECT_EQ(d.out.substr(0, 12), "P6\n1920 960\n") << n;
        EXPECT_TRUE(d.err.empty()) << n << d.err;
    }
}

TEST(StillCommand, MissingFolderIsRefused) {
    // Runs under a ja_JP UTF-8 locale, and the Japanese message is expected on stderr.
    const test::CommandResult r = test::RunCommand(std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' still '" +
                                                   StillCard().string() +
                                                   "' --list continuous --index 0 --frame 3 --out /nonexistent/x");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("指定したフォルダが存在していません。"), std::string::npos) << r.err;
}

} // namespace
} // namespace corvid

namespace corvid {
namespace {

// Pictures of a series come out as a random-access decode of each frame gives them.
class PictureKeeper : public test::FakeRenderer {
public:
    std::vector<std::vector<uint8_t>> pictures;
    // Copies each BGR picture, stride × height bytes, before the fake renderer handles it.
    uint8_t RenderToMemory(const BgrPicture& p, int width, int height,
                           const std::function<uint8_t()>& poll) override {
        pictures.emplace_back(p.data, p.data + size_t(p.stride) * p.height);
        return FakeRenderer::RenderToMemory(p, width, height, poll);
    }
};

TEST_P(StillJob, SeriesPicturesEqualRandomAccessDecodes) {
    const fs::path dir = FreshDir("pictures");
    PictureKeeper keeper;
    keeper.queue = &queue;
    // 54000 an hour is 15 a second, which is step 2 at 30 fps. From frame 20 over 2 seconds, the
    // frames fall on both sides of the card's 30-frame key pictures.
    StillSettings s{dir.string(), StillMode::Series, 20, 2, 54000};   // step 2 across key pictures
    CStillConvertJob series(session, keeper, &told, s);
    JobContext context(queue, window, 4);
    ASSERT_EQ(series.Run(context), kDone);
    const std::vector<uint32_t> frames = series.series.Frames();
    ASSERT_EQ(keeper.pictures.size(), frames.size());
    // A separate session decodes each frame by random access, and the series' pictures must match
    // those byte for byte.
    CViewerSession fresh;
    PickSource(fresh.source, StillCard().string());
    ASSERT_EQ(fresh.BuildLists(AnalyseControl{}), 0);
    fresh.currentKind = kKindContinuous;
    ASSERT_TRUE(fresh.LoadRecording());
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(fresh.DecodeRandom(frames[i]));
        EXPECT_TRUE(keeper.pictures[i] == fresh.bitmap.pixels) << frames[i];
    }
}

} // namespace
} // namespace corvid
