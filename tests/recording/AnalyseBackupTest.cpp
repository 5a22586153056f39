// The analysis of backup folders written with the backup writer from card images:
// the folder lists the same recordings as the card they came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AnalyseTestCard.h"
#include "card/FileBlockDevice.h"
#include "recording/BackupFileWriter.h"
#include "recording/BackupWriter.h"
#include "recording/HistoryScan.h"
#include "recording/HistoryStream.h"

namespace corvid {
namespace {

using namespace analysetest;
namespace fs = std::filesystem;

// Indexes into the card's continuous, event and history lists that go into one backup set.
struct Pick {
    std::vector<size_t> continuous, event, history;
};

// Writes one backup set of the picked recordings of an analysed card to `path`.
void WriteSet(const std::string& image, const CRecordSource& card, const Pick& pick, const fs::path& path,
              uint8_t key) {
    const CCardHeader& h = card.header.header1;
    // A history recording is given as its first and last sectors together with the card's history
    // area bounds, so the writer can follow a recording that wraps past the area end.
    auto historySpan = [&](const CKVLogList& e) {
        return BackupHistorySpan{e.first.sector, e.last.sector, h.histStart.Get(), h.histEnd.Get(), e.startTime};
    };
    CBackupWriter w;
    // Planning runs for every pick before BeginBackupFile, and must come to exactly one file. The
    // ranges are then added in the same order and finished before the file is written.
    for (size_t i : pick.continuous) w.PlanBackupFiles(card.continuous.at(i));
    for (size_t i : pick.event) w.PlanBackupFiles(card.event.at(i));
    for (size_t i : pick.history) w.PlanBackupFiles(historySpan(card.history.at(i)));
    ASSERT_EQ(w.FileCount(), 1u);
    const uint8_t keys[] = {key};
    // Header sector numbers times 512 give byte offsets. The one-element key array is later seen
    // as the segments' scrambleIndex.
    ASSERT_TRUE(w.BeginBackupFile(card.header.paramCount, uint64_t(card.header.firstHeaderSector) * 512,
                                  MakeValidTime(2024, 6, 1, 12, 0, 0), keys));
    for (size_t i : pick.continuous) ASSERT_TRUE(w.AddSegmentRanges(card.continuous.at(i)));
    for (size_t i : pick.event) ASSERT_TRUE(w.AddSegmentRanges(card.event.at(i)));
    for (size_t i : pick.history) ASSERT_TRUE(w.AddHistoryRanges(historySpan(card.history.at(i))));
    ASSERT_TRUE(w.FinishBackupFile(uint64_t(card.header.lastHeaderSector) * 512));
    FileOpenResult dev = FileBlockDevice::Open(image, FileAccess::ReadOnly);
    ASSERT_TRUE(dev.device);
    // The card image is opened read-only and copied range by range into the file at path; anything
    // but Written fails the test.
    ASSERT_EQ(WriteBackupFileToPath(w, 0, CardRangeReader(*dev.device), path.string()), BackupWriteResult::Written);
}

fs::path NewFolder(const std::string& name) {
    // The process id keeps concurrent runs apart. remove_all clears files left by an earlier run
    // so they cannot join a listing.
    const fs::path dir = fs::temp_directory_path() / ("analyse-backup-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

Pick All(const CRecordSource& s) {
    Pick p;
    for (size_t i = 0; i < s.continuous.size(); ++i) p.continuous.push_back(i);
    for (size_t i = 0; i < s.event.size(); ++i) p.event.push_back(i);
    for (size_t i = 0; i < s.history.size(); ++i) p.history.push_back(i);
    return p;
}

void ExpectSameLists(const CViewerSession& card, const CViewerSession& backup) {
    for (uint8_t t : {kListContinuous, kListEvent, kListHistory}) {
        SCOPED_TRACE(int(t));
        EXPECT_EQ(Rows(backup, t), Rows(card, t));
    }
}

class AnalyseBackup : public ::testing::Test {
protected:
    // The card is built and analysed once per suite. The pointers are static so every test shares
    // it, and TearDownTestSuite deletes them.
    static void SetUpTestSuite() {
        // Three continuous recordings (one of three segments, one parked), an event
        // between kind-5 segments, two history recordings; N = 1.
        const std::string body =
            R"("continuous": {"recordings": [)" + Rec("10:00:00", "6") + ", " + Rec("10:10:00", "4, 5, 3") + ", " +
            Rec("10:20:00", "4", R"("kind": 4)") + R"(]}, "event": {"recordings": [)" +
            Rec("10:04:00", "3", R"("kind": 5)") + ", " +
            Rec("10:05:00", "3, 3", R"("kind": 2, "events": [{"segment": 1, "record": 0, "at": 3, "trigger": 4}])") +
            R"(]}, "history": {"recordings": [{"start": "2024-05-01 10:00:00", "records": 30},
                                              {"start": "2024-05-01 11:00:00", "records": 7}]})";
        image_ = new std::string(BuildImage(Card(body), "analyse-backup-card"));
        card_ = new Analysed;
        AnalysePath(*card_, *image_);
        ASSERT_EQ(card_->result, 0);
        ASSERT_EQ(card_->session.source.continuous.size(), 3u);
        ASSERT_EQ(card_->session.source.history.size(), 2u);
    }
    static void TearDownTestSuite() {
        delete card_;
        delete image_;
    }
    static std::string* image_;
    static Analysed* card_;
};
std::string* AnalyseBackup::image_ = nullptr;
Analysed* AnalyseBackup::card_ = nullptr;

TEST_F(AnalyseBackup, OneSetListsTheSameRecordingsAsTheCard) {
    const fs::path dir = NewFolder("one");
    WriteSet(*image_, card_->session.source, All(card_->session.source), dir / "20240601_120000.bak", 41);
    // Hashing before and after analysis checks that reading a backup folder leaves the file
    // unchanged.
    const uint64_t before = FileHash((dir / "20240601_120000.bak").string());
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.session.source.isCard, 0);
    ExpectSameLists(card_->session, b.session);
    // The segments keep their running first frame numbers and their file.
    const auto& segs = b.session.source.continuous.at(1).segments;
    ASSERT_EQ(segs.size(), 3u);
    // Recording 1 has segments "4, 5, 3", so its third segment starts at 4 + 5 = 9.
    EXPECT_EQ(segs[2].firstFrame, 9u);
    EXPECT_EQ(segs[2].filePath, (dir / "20240601_120000.bak").string());
    EXPECT_EQ(segs[2].scrambleIndex, 41);
    // Progress: 1 after the header, a running sum per range, 95 at the end.
    ASSERT_GE(b.progress.size(), 3u);
    EXPECT_EQ(b.progress.front(), 1);
    const size_t n = b.session.source.backupSets.at(0).map.RangeCount();
    const std::vector<int> tail(b.progress.end() - 3, b.progress.end());
    // With n ranges, entries 1 to n−1 are i × step with step = 100 / n. For n = 4 this is {1, 25,
    // 50, 75, 95, 4, 5}: size 7, index 3 holds 75, index 4 holds 95.
    const int step = int(100 / n);
    EXPECT_EQ(tail, (std::vector<int>{95, 4, 5}));
    EXPECT_EQ(b.progress.size(), 1 + (n - 1) + 1 + 2);   // + the row-building positions 4 and 5
    EXPECT_EQ(b.progress[n - 1], int(n - 1) * step);
    EXPECT_EQ(b.progress[n], 95);
    EXPECT_EQ(FileHash((dir / "20240601_120000.bak").string()), before);
}

TEST_F(AnalyseBackup, TwoSetsAreMergedByStartTime) {
    const fs::path dir = NewFolder("two");
    const auto& src = card_->session.source;
    // The picks split the card's recordings over two files with different keys; merged by start
    // time, the lists must match the card's.
    WriteSet(*image_, src, Pick{{0, 2}, {}, {1}}, dir / "a.bak", 7);
    WriteSet(*image_, src, Pick{{1}, {0}, {0}}, dir / "b.bak", 200);
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.session.source.backupSets.size(), 2u);
    ExpectSameLists(card_->session, b.session);
}

// Damaged and truncated backup files: header bytes, every field of the range map,
// files cut short. A file that does not give all its recordings back is named in a
// warning; the other file of the folder is still listed.
TEST_F(AnalyseBackup, EveryUnusableFileIsNamed) {
    const auto& src = card_->session.source;
    const fs::path dir = NewFolder("hostile");
    const fs::path good = dir / "a.bak", bad = dir / "b.bak";
    WriteSet(*image_, src, Pick{{0}, {}, {}}, good, 7);
    WriteSet(*image_, src, Pick{{1, 2}, {0}, {0, 1}}, bad, 200);
    Analysed clean;
    AnalysePath(clean, dir.string());
    ASSERT_EQ(clean.result, 0);
    ASSERT_TRUE(clean.session.source.warnings.empty());
    // The bad file's map has this many 32-byte entries, and each one is damaged in turn below.
    const size_t ranges = clean.session.source.backupSets.at(1).map.RangeCount();
    std::ifstream in(bad, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    struct Case { std::string what; std::string content; };
    std::vector<Case> cases;
    // XOR with 0x5A changes one byte at a time across the first 48 bytes, the file header.
    for (size_t off : {0, 4, 8, 16, 24, 32, 40, 47}) {
        std::string c = bytes;
        c[off] = char(c[off] ^ 0x5A);
        cases.push_back({"header byte " + std::to_string(off), c});
    }
    for (size_t i = 0; i < ranges; ++i)
        for (size_t f = 0; f < 32; f += 4) {
            std::string c = bytes;
            // Map entries start at byte 48. Flipping one bit in the second byte of each 4-byte
            // field damages every field of every entry.
            c[48 + i * 32 + f + 1] = char(c[48 + i * 32 + f + 1] ^ 0x10);
            cases.push_back({"range " + std::to_string(i) + " field " + std::to_string(f), c});
        }
    for (size_t cut : {size_t(1), size_t(512), bytes.size() / 2, size_t(48 + 16), size_t(47)})
        cases.push_back({"cut by " + std::to_string(cut), bytes.substr(0, bytes.size() - std::min(cut, bytes.size()))});
    cases.push_back({"empty", ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope closes the stream so the bytes are on disk before the analysis reads
            // them.
            std::ofstream out(bad, std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        Analysed b;
        AnalysePath(b, dir.string());
        ASSERT_EQ(b.result, 0);
        const auto& got = b.session.source;
        bool named = false;
        for (const AnalysisWarning& w : got.warnings) named |= w.where == bad.string();
        // A damaged file may still give all its rows; only when rows go missing must a warning
        // name it.
        const bool whole = Rows(b.session, kListContinuous) == Rows(clean.session, kListContinuous) &&
                           Rows(b.session, kListEvent) == Rows(clean.session, kListEvent) &&
                           Rows(b.session, kListHistory) == Rows(clean.session, kListHistory);
        if (!whole) EXPECT_TRUE(named) << "a file gave less than it holds without a word";
        // The good file is still read.
        ASSERT_FALSE(got.continuous.empty());
        // a.bak holds continuous recording 0, the first listed, so its first segment still points
        // there.
        EXPECT_EQ(got.continuous.front().segments.front().filePath, good.string());
    }
}

TEST_F(AnalyseBackup, HistoryRecordingsOfTheFolderPlayAsOnTheCard) {
    const auto& card = card_->session.source;
    const fs::path dir = NewFolder("history-play");
    WriteSet(*image_, card, Pick{{0}, {}, {0, 1}}, dir / "h.bak", 99);
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    const auto& folder = b.session.source;
    ASSERT_EQ(folder.history.size(), card.history.size());
    const HistoryRing ring = HistoryRingOf(card.header.header1);
    for (size_t i = 0; i < card.history.size(); ++i) {
        SCOPED_TRACE(i);
        CHistoryStream fromCard, fromFolder;
        ASSERT_TRUE(fromCard.OpenCard(*image_));
        ASSERT_TRUE(fromFolder.OpenBackup(folder.backupSets));
        // Both streams open one history recording with the ring from their own header. Every frame
        // must then give the same record sequence and sector.
        ASSERT_EQ(fromCard.Open(std::span(&card.history[i], 1), ring, {}), 0);
        ASSERT_EQ(fromFolder.Open(std::span(&folder.history[i], 1), HistoryRingOf(folder.header.header1), {}), 0);
        ASSERT_EQ(fromFolder.FrameCount(), fromCard.FrameCount());
        ASSERT_GT(fromCard.FrameCount(), 0u);
        for (uint32_t f = 0; f < fromCard.FrameCount(); ++f) {
            ASSERT_TRUE(fromCard.LocateFrame(f));
            ASSERT_TRUE(fromFolder.LocateFrame(f)) << f;
            EXPECT_EQ(fromFolder.Current().recordSequence.Get(), fromCard.Current().recordSequence.Get());
            EXPECT_EQ(fromFolder.Current().sector, fromCard.Current().sector);
        }
    }
}

TEST_F(AnalyseBackup, OnlyNamesEndingExactlyInBakAreRead) {
    const fs::path dir = NewFolder("names");
    WriteSet(*image_, card_->session.source, Pick{{0}, {}, {}}, dir / "upper.BAK", 3);
    {   // Only an upper-case name: nothing to read.
        Analysed b;
        AnalysePath(b, dir.string());
        // Only the upper-case .BAK name is present, so no backup file is counted and the result is
        // 1.
        EXPECT_EQ(b.session.source.backupFileCount, 0);
        EXPECT_EQ(b.result, 1);
    }
    WriteSet(*image_, card_->session.source, Pick{{1}, {}, {}}, dir / "good.bak", 3);
    std::ofstream(dir / "empty.bak").close();
    {
        std::ofstream random(dir / "random.bak", std::ios::binary);
        // Pseudo-random bytes from a multiply and a shift give a .bak file that is not a backup.
        for (int i = 0; i < 5000; ++i) random.put(char((i * 2654435761u) >> 24));
    }
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    // The three lower-case .bak files are counted, but only good.bak yields a set.
    EXPECT_EQ(b.session.source.backupFileCount, 3);
    // The upper-case file is passed over, the empty and the random one too.
    EXPECT_EQ(Times(b.session, kListContinuous), (std::vector<std::string>{"2024/05/01 10:10:00"}));
    EXPECT_EQ(b.session.source.backupSets.size(), 1u);

    Analysed none;
    AnalysePath(none, NewFolder("empty").string());
    EXPECT_EQ(none.result, 1);
}

TEST_F(AnalyseBackup, BackupOfAnUnsupportedModelEndsWithEight) {
    const auto img = BuildImage(
        "{\"model\": 25, " + Card(R"("continuous": {"recordings": [)" + Rec("10:00:00", "3") + "]}").substr(1),
        "analyse-model25");
    Analysed card;
    AnalysePath(card, img);
    ASSERT_EQ(card.result, 0);
    ASSERT_EQ(card.session.source.continuous.size(), 1u);
    const fs::path dir = NewFolder("model");
    WriteSet(img, card.session.source, Pick{{0}, {}, {}}, dir / "m25.bak", 9);
    WriteSet(*image_, card_->session.source, Pick{{0}, {}, {}}, dir / "good.bak", 9);
    Analysed b;
    AnalysePath(b, dir.string());
    // One file of an unsupported model in the folder makes the whole analysis end with 8, even
    // with a good file beside it.
    EXPECT_EQ(b.result, 8);
}

TEST(AnalyseBackupWrapped, HistoryRecordingAcrossTheAreaEndIsJoinedAgain) {
    std::string recs;
    // Six recordings of 45 records each, starting on the hours 10 to 15, are more than the 120
    // slots hold, so the history wraps.
    for (int i = 0; i < 6; ++i)
        recs += std::string(i ? ", " : "") + R"({"start": "2024-05-01 1)" + std::to_string(i) +
                R"(:00:00", "records": 45})";
    // 120 record slots: the newest recording runs across the area's end.
    const auto img = BuildImage(Card(R"("history": {"recordings": [)" + recs + "]}", 2000, 60), "analyse-bk-hwrap");
    Analysed card;
    AnalysePath(card, img);
    ASSERT_EQ(card.result, 0);
    const auto& hist = card.session.source.history;
    // At least one listed recording runs across the area's end.
    bool crosses = false;
    // A recording whose first sector is above its last runs across the area's end.
    for (const auto& e : hist) crosses |= e.first.sector > e.last.sector;
    ASSERT_TRUE(crosses);
    const fs::path dir = NewFolder("hwrap");
    WriteSet(img, card.session.source, All(card.session.source), dir / "h.bak", 77);
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    // After a backup and a new analysis, the wrapped recording must be listed just as on the card.
    ExpectSameLists(card.session, b.session);
}

} // namespace
} // namespace corvid
