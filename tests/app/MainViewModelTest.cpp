// The main window's decisions without a window: the password rule, what an open
// enables, the playlist built from the shown rows, loading and closing a recording,
// the playlist rows that load nothing.
#include "app/MainViewModel.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

ShownRow Row(const char* no, bool ticked, const char* time = "2024/05/01 10:00:00", const char* period = "1分")
{
    ShownRow r;
    r.ticked = ticked;
    r.texts.no = no;
    r.texts.time = time;
    r.texts.periodOrTrigger = period;
    return r;
}

SourcePick Pick(const char* path, bool card)
{
    SourcePick p;
    p.code = kPickUsable;
    p.path = path;
    p.isCard = card;
    return p;
}

TEST(MainViewModelTest, PasswordIsCheckedOncePerCard)
{
    CMainViewModel m;
    const struct {
        SourcePick pick;
        bool checks;
    } before[] = {{Pick("/dev/sdb", true), true}, {Pick("/backup", false), false}};
    for (const auto& c : before)
        EXPECT_EQ(m.ChecksPassword(c.pick), c.checks) << c.pick.path;
    m.SourceOpened(Pick("/dev/sdb", true), kModelK22, 1, 0, 0);
    EXPECT_FALSE(m.ChecksPassword(Pick("/dev/sdb", true)));   // the card that is open
    EXPECT_TRUE(m.ChecksPassword(Pick("/dev/sdc", true)));
}

TEST(MainViewModelTest, AnOpenChoosesTheFirstListAndEnablesTheTools)
{
    const struct {
        bool card;
        size_t continuous, event, history;
        int rows;
        uint8_t first;
        bool tools, backup;
    } cases[] = {
        {true, 3, 2, 1, 3, kKindContinuous, true, true},
        {true, 0, 2, 1, 2, kKindEvent, true, true},
        {false, 0, 0, 4, 4, kKindHistory, true, false},   // a backup folder cannot be backed up
        {true, 0, 0, 0, 0, kKindContinuous, false, false},  // nothing to show: not kept open
    };
    for (const auto& c : cases) {
        CMainViewModel m;
        m.sort.Click(2);
        EXPECT_EQ(m.SourceOpened(Pick("/src", c.card), kModelK21, c.continuous, c.event, c.history), c.first);
        m.ListsShown(c.rows);
        EXPECT_EQ(m.state.sourceOpen, c.rows > 0);
        EXPECT_EQ(m.state.hasContinuous, c.continuous > 0);
        EXPECT_EQ(m.state.hasHistory, c.history > 0);
        EXPECT_EQ(m.state.model, kModelK21);
        EXPECT_EQ(m.sort.Column(), -1);
        EXPECT_EQ(m.ToolEnabled(1070), c.tools);
        EXPECT_FALSE(m.ToolEnabled(8004)); // a movie needs a loaded recording
        EXPECT_EQ(m.ToolEnabled(8005), c.backup);
        EXPECT_EQ(m.CanLoad(), c.tools);
    }
}

TEST(MainViewModelTest, PlaylistTakesTheTickedRowsInTheirShownOrder)
{
    CMainViewModel m;
    m.SourceOpened(Pick("/src", true), kModelK22, 5, 0, 0);
    m.ListsShown(5);
    std::vector<uint8_t> selection(5, 0);
    // Sorted so that No. 4 shows first; No. 2 is not ticked; "x" is no recording.
    const std::vector<ShownRow> rows = {Row("4", true, "2024/05/01 12:00:00", "3分"), Row("2", false),
                                        Row("1", true, "2024/05/01 10:00:00", "1分"), Row("x", true)};
    const std::vector<std::string> lines = m.BuildPlaylist(rows, selection);
    EXPECT_EQ(m.playlist, (std::vector<uint16_t>{3, 0}));
    EXPECT_EQ(selection, (std::vector<uint8_t>{1, 0, 0, 1, 0}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], PlaylistText(rows[0].texts));
    EXPECT_EQ(lines[1], PlaylistText(rows[2].texts));
}

TEST(MainViewModelTest, LoadingAndClosingARecording)
{
    CMainViewModel m;
    m.SourceOpened(Pick("/src", true), kModelK22, 2, 0, 3);
    m.ListsShown(3);
    m.listKind = kKindHistory;
    std::vector<uint8_t> selection(3, 0);
    m.BuildPlaylist({Row("1", true), Row("2", true)}, selection);
    EXPECT_EQ(m.PlaylistRecording(0, 3), -1);   // nothing open yet
    m.RecordingLoaded(kKindHistory, false);
    EXPECT_TRUE(m.state.recordingLoaded);
    EXPECT_EQ(m.state.viewMode, kViewModeHistory);
    EXPECT_FALSE(m.CanLoad());
    EXPECT_FALSE(m.CanSelectAll());
    // Ticked history recordings play as one: a row loads nothing.
    EXPECT_EQ(m.PlaylistRecording(1, 3), -1);
    // A history list with every row ticked comes back offering "deselect".
    EXPECT_FALSE(m.RecordingClosed(true));
    EXPECT_FALSE(m.state.recordingLoaded);

    m.listKind = kKindContinuous;
    m.BuildPlaylist({Row("1", true), Row("2", true)}, selection);
    m.RecordingLoaded(kKindContinuous, true);
    EXPECT_EQ(m.state.viewMode, kViewModeDrag);
    EXPECT_TRUE(m.state.recordingHasSound);
    EXPECT_EQ(m.PlaylistRecording(1, 3), 1);
    EXPECT_EQ(m.PlaylistRecording(2, 3), -1);
    EXPECT_TRUE(m.RecordingClosed(true));

    m.SourceClosed();
    EXPECT_FALSE(m.state.sourceOpen);
    EXPECT_TRUE(m.playlist.empty());
    EXPECT_EQ(m.state.model, kModelNone);
    EXPECT_TRUE(m.sourcePath.empty());
    EXPECT_FALSE(m.CanShowKind(kKindEvent));
}

TEST(MainViewModelTest, DamageNoticeNamesTheFirstWarningsAndCountsTheRest)
{
    EXPECT_EQ(DamageNoticeText({}), "");
    AnalysisWarnings warnings;
    for (int i = 0; i < 3; ++i)
        warnings.push_back({"continuous", uint64_t(1000 + i), "a damaged index record", "older recordings"});
    const std::string all = DamageNoticeText(warnings);
    EXPECT_EQ(all.rfind("一部の記録を完全に読み込めませんでした。", 0), 0u);
    for (const AnalysisWarning& w : warnings)
        EXPECT_NE(all.find(w.Text()), std::string::npos);
    const std::string two = DamageNoticeText(warnings, 2);
    EXPECT_EQ(two.find(warnings[2].Text()), std::string::npos);
    EXPECT_NE(two.find("(1 more)"), std::string::npos);
}

} // namespace
} // namespace corvid
