// The lists' rules without a window: sort orders with their direction bits, the
// first list after an open, the playlist line, the ellipsis, the list box press rule,
// and the pick rules of the open command.
#include "app/RecordingLists.h"
#include "app/SourcePick.h"
#include "ui/DSListCtrl.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Rows 2 and 4 carry the flag that column 0 sorts by.
std::vector<ShownRow> Rows()
{
    // No., time, trigger/period, device, card; the session values by No. - 1 below.
    return {
        {false, {"1", "2024/05/01 09:00:00", "急ブレーキ", "K22-00002", "CARD-B"}},
        {true, {"2", "2024/05/01 08:00:00", "衝撃", "K22-00001", "CARD-C"}},
        {false, {"3", "2024/05/01 10:00:00", "手動", "K22-00003", "CARD-A"}},
        {true, {"4", "2024/05/01 07:00:00", "急ハンドル", "K22-00001", "CARD-D"}},
    };
}

SortValues Values()
{
    // Sorted by start time, the rows go 4, 2, 1, 3 (100 to 400); sorted by period, they go 3, 1,
    // 4, 2 (5, 60, 120, 3600).
    static const TimeValue starts[] = {300, 200, 400, 100};
    static const int64_t periods[] = {60, 3600, 5, 120};
    return {[](size_t i) { return starts[i]; }, [](size_t i) { return periods[i]; }};
}

// Order indices are mapped to the rows' No. texts so that a failure shows readable row numbers.
std::vector<std::string> Nos(const std::vector<ShownRow>& rows, const std::vector<size_t>& order)
{
    std::vector<std::string> nos;
    for (size_t i : order)
        nos.push_back(rows[i].texts.no);
    return nos;
}

// The column numbers here are one more than the row text positions, since column 0 is the flag.
// Most second clicks give the first order exactly backwards; column 0 is the exception, where 2,
// 4, 1, 3 becomes 1, 3, 2, 4 (the flagged rows move last and each group keeps rising No.).
TEST(RecordingListSort, EachColumnsFirstClickOrderAndItsReverse)
{
    using V = std::vector<std::string>;
    struct Case {
        int column;
        uint8_t kind;
        V first;    // first click
        V reversed; // second click
    };
    // Trigger texts compare as CP932 bytes: 衝撃 8FD5 > 手動 8EE8 > 急ブレーキ 8B7D8375 > 急ハンドル 8B7D836E.
    const Case cases[] = {
        {0, kKindEvent, V{"2", "4", "1", "3"}, V{"1", "3", "2", "4"}},
        {1, kKindEvent, V{"1", "2", "3", "4"}, V{"4", "3", "2", "1"}},
        {2, kKindEvent, V{"4", "2", "1", "3"}, V{"3", "1", "2", "4"}},
        {3, kKindContinuous, V{"3", "1", "4", "2"}, V{"2", "4", "1", "3"}},
        {3, kKindHistory, V{"3", "1", "4", "2"}, V{"2", "4", "1", "3"}},
        {3, kKindEvent, V{"2", "3", "1", "4"}, V{"4", "1", "3", "2"}},
        {4, kKindEvent, V{"3", "1", "2", "4"}, V{"2", "4", "1", "3"}},
        {5, kKindEvent, V{"4", "2", "1", "3"}, V{"3", "1", "2", "4"}},
    };
    const std::vector<ShownRow> rows = Rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " kind " << int(c.kind));
        // A fresh state is used for each case, so every first click starts unreversed.
        ListSortState state;
        const bool firstReversed = state.Click(c.column);
        EXPECT_FALSE(firstReversed);
        EXPECT_EQ(state.Column(), c.column);
        EXPECT_EQ(Nos(rows, SortOrder(rows, c.column, firstReversed, c.kind, Values())), c.first);
        const bool secondReversed = state.Click(c.column);
        EXPECT_TRUE(secondReversed);
        EXPECT_EQ(Nos(rows, SortOrder(rows, c.column, secondReversed, c.kind, Values())), c.reversed);
    }
}

TEST(RecordingListSort, EachColumnKeepsItsOwnDirectionBit)
{
    ListSortState state;
    EXPECT_FALSE(state.Click(2));
    // Each click flips only its own column's bit, and switching columns resets nothing: column 2
    // goes false, true, false while column 4 goes false, true in between.
    EXPECT_FALSE(state.Click(4)); // another column starts from its own bit
    EXPECT_TRUE(state.Click(2));
    EXPECT_TRUE(state.Click(4));
    EXPECT_FALSE(state.Click(2));
}

TEST(RecordingLists, FirstListAndTabsAndHeaders)
{
    // The first nonzero argument picks the kind, taken in the order continuous, event, history;
    // when all three are zero, the result falls back to continuous.
    EXPECT_EQ(FirstListKind(3, 2, 1), kKindContinuous);
    EXPECT_EQ(FirstListKind(0, 2, 1), kKindEvent);
    EXPECT_EQ(FirstListKind(0, 0, 1), kKindHistory);
    EXPECT_EQ(FirstListKind(0, 0, 0), kKindContinuous);
    EXPECT_EQ(TabOfKind(kKindContinuous), 1020);
    EXPECT_EQ(TabOfKind(kKindEvent), 1021);
    EXPECT_EQ(TabOfKind(kKindHistory), 1022);
    EXPECT_EQ(KindOfTab(1022), kKindHistory);
    EXPECT_STREQ(ListColumnHeader(3, kKindEvent), "トリガ");
    EXPECT_STREQ(ListColumnHeader(3, kKindHistory), "期間");
    EXPECT_STREQ(ListColumnHeader(5, kKindContinuous), "SDカードID");
    // The No. text minus one gives the index; text that is not a number, and "0", give -1.
    EXPECT_EQ(RecordingIndexOfNo("12"), 11);
    EXPECT_EQ(RecordingIndexOfNo("x"), -1);
    EXPECT_EQ(RecordingIndexOfNo("0"), -1);
}

TEST(RecordingLists, PlaylistLineAndEllipsisAt27Cp932Bytes)
{
    const std::string line = PlaylistText({"1", "2024/05/01 09:00:00", "60分", "K", "C"});
    EXPECT_EQ(line, "2024/05/01 09:00:00 [60分]");
    // 19 bytes of time, a blank, brackets, "60" and the two-byte 分 add up to 26 bytes.
    EXPECT_EQ(Cp932Length(line), 26u); // 分 is two bytes
    EXPECT_EQ(EllipsizeText(line), line);

    // 27 bytes is the limit, so this line is kept whole.
    const std::string exact27 = "2024/05/01 09:00:00 [123分]";
    EXPECT_EQ(Cp932Length(exact27), 27u);
    EXPECT_EQ(EllipsizeText(exact27), exact27);

    const std::string thirty = "2024/05/01 09:00:00 [00:01:00]";
    ASSERT_EQ(Cp932Length(thirty), 30u);
    const std::string cut = EllipsizeText(thirty);
    // The cut is made at the last blank, and "..." is added: 19 + 3 = 22 bytes.
    EXPECT_EQ(cut, "2024/05/01 09:00:00...");
    EXPECT_LE(Cp932Length(cut), 27u);

    // Half-width katakana count one byte each; a text with no blank is cut inside.
    EXPECT_EQ(Cp932Length("ｱｲｳ"), 3u);
    const std::string longWord(40, 'x');
    // With no blank, 24 bytes are kept, and the three dots bring the text to exactly 27.
    EXPECT_EQ(EllipsizeText(longWord), std::string(24, 'x') + "...");
    // The list control shows text through the same cut.
    EXPECT_EQ(CDSListCtrl::ShownText(QString::fromStdString(thirty)).toStdString(), cut);
}

TEST(DSListCtrl, PressBelowTheLastItemChangesNothing)
{
    // With one item, y 36 is on the item and y 37 is below it.
    EXPECT_TRUE(PressHitsItem(36, 1, 0));
    EXPECT_FALSE(PressHitsItem(37, 1, 0));
    EXPECT_TRUE(PressHitsItem(70, 3, 1));
    EXPECT_FALSE(PressHitsItem(74, 3, 1));

    CDSListCtrl list;
    list.resize(300, 200);
    list.addItem(QStringLiteral("one"));
    list.addItem(QStringLiteral("two"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.visualItemRect(list.item(1)).height(), kListItemHeight);
    // y 47 lies inside the second row, which spans 37 to 73.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 37 + 10));
    EXPECT_EQ(list.currentRow(), 1);
    // y 94 lies below both rows.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 2 * 37 + 20));
    EXPECT_EQ(list.currentRow(), 1); // the empty part keeps the selection
    EXPECT_EQ(list.Background().color(), QColor(62, 62, 62));
}

class SourcePickTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart, and remove_all clears what an earlier run left
        // behind.
        dir = fs::path(testing::TempDir()) / ("corvid-ui-pick-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "upper");
        fs::create_directories(dir / "lower");
        // The two folders differ only in the case of the backup file's extension.
        std::ofstream(dir / "upper" / "VOV.BAK") << "x";
        std::ofstream(dir / "lower" / "VOV.bak") << "x";
        std::ofstream(dir / "small.img") << "not a card";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The returned stub ignores its first argument and hands back the given code and path,
    // standing in for a directory dialog.
    static DirectoryChooser Returning(int code, std::string path)
    {
        return [code, path](const std::string&, std::string& chosen) {
            chosen = path;
            return code;
        };
    }

    fs::path dir;
};

TEST_F(SourcePickTest, BackupFoldersNeedLowerCaseBakAndCardsNeedNone)
{
    EXPECT_EQ(ChooseSource(Returning(1, (dir / "upper").string()), "p").code, kPickUnusable);
    const SourcePick lower = ChooseSource(Returning(1, (dir / "lower").string()), "p");
    EXPECT_EQ(lower.code, kPickUsable);
    EXPECT_FALSE(lower.isCard);
    // The top folder holds its backup files only in subfolders, so it is refused.
    EXPECT_EQ(ChooseSource(Returning(1, dir.string()), "p").code, kPickUnusable); // no backup files
    // Code 2 means the dialog was cancelled, while code 0 is treated as unusable.
    EXPECT_EQ(ChooseSource(Returning(2, ""), "p").code, kPickCancelled);
    EXPECT_EQ(ChooseSource(Returning(0, ""), "p").code, kPickUnusable);
    // A card image file is a card even without backup files.
    const SourcePick image = ChooseSource(Returning(1, (dir / "small.img").string()), "p");
    EXPECT_EQ(image.code, kPickUsable);
    EXPECT_TRUE(image.isCard);
}

TEST_F(SourcePickTest, CardPickAndOkButtonFollowTheProbe)
{
    const std::string image = (dir / "small.img").string();
    // The real probe finds a ten-byte image too small.
    EXPECT_EQ(ChooseCard(Returning(1, image), "p", [](const std::string& p) { return ProbeCard(p); }).code,
              kPickTooSmall);
    EXPECT_FALSE(ChoiceConfirmable(image, [](const std::string& p) { return ProbeCard(p); }, {}));
    ProbeResult usable;
    usable.code = kProbeUsable;
    // Whether OK can be pressed follows the probe alone: a stub that returns kProbeUsable makes
    // the same file confirmable.
    EXPECT_TRUE(ChoiceConfirmable(image, [&](const std::string&) { return usable; }, {}));
    // A folder is not a card for the card tools; for the chooser it may be confirmed.
    EXPECT_EQ(ChooseCard(Returning(1, (dir / "lower").string()), "p", [&](const std::string&) { return usable; }).code,
              kPickUnusable);
    EXPECT_TRUE(ChoiceConfirmable((dir / "lower").string(), [&](const std::string&) { return usable; }, {}));
    // A path that does not exist is never confirmable, even with a probe that accepts everything.
    EXPECT_FALSE(ChoiceConfirmable((dir / "missing").string(), [&](const std::string&) { return usable; }, {}));
}

} // namespace
} // namespace corvid
