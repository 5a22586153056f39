// The analysis of backup folders written with the backup writer from card images:
// the folder lists the same recordings as the card they came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AnalyseTestCard.h"
#include "card/FileBlockDevice.h"
#include "recording/BackupFileWriter.h"
#include "recording/BackupWriter.h"

namespace corvid {
namespace {

using namespace analysetest;
namespace fs = std::filesystem;

struct Pick {
    std::vector<size_t> continuous, event, history;
};

// Writes one backup set of the picked recordings of an analysed card to `path`.
void WriteSet(const std::string& image, const CRecordSource& card, const Pick& pick, const fs::path& path,
              uint8_t key) {
    const CCardHeader& h = card.header.header1;
    auto historySpan = [&](const CKVLogList& e) {
        return BackupHistorySpan{e.first.sector, e.last.sector, h.histStart.Get(), h.histEnd.Get(), e.startTime};
    };
    CBackupWriter w;
    for (size_t i : pick.continuous) w.PlanBackupFiles(card.continuous.at(i));
    for (size_t i : pick.event) w.PlanBackupFiles(card.event.at(i));
    for (size_t i : pick.history) w.PlanBackupFiles(historySpan(card.history.at(i)));
    ASSERT_EQ(w.FileCount(), 1u);
    const uint8_t keys[] = {key};
    ASSERT_TRUE(w.BeginBackupFile(card.header.paramCount, uint64_t(card.header.firstHeaderSector) * 512,
                                  MakeValidTime(2024, 6, 1, 12, 0, 0), keys));
    for (size_t i : pick.continuous) ASSERT_TRUE(w.AddSegmentRanges(card.continuous.at(i)));
    for (size_t i : pick.event) ASSERT_TRUE(w.AddSegmentRanges(card.event.at(i)));
    for (size_t i : pick.history) ASSERT_TRUE(w.AddHistoryRanges(historySpan(card.history.at(i))));
    ASSERT_TRUE(w.FinishBackupFile(uint64_t(card.header.lastHeaderSector) * 512));
    FileOpenResult dev = FileBlockDevice::Open(image, FileAccess::ReadOnly);
    ASSERT_TRUE(dev.device);
    ASSERT_EQ(WriteBackupFileToPath(w, 0, CardRangeReader(*dev.device), path.string()), BackupWriteResult::Written);
}

fs::path NewFolder(const std::string& name) {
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
    const uint64_t before = FileHash((dir / "20240601_120000.bak").string());
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.session.source.isCard, 0);
    ExpectSameLists(card_->session, b.session);
    // The segments keep their running first frame numbers and their file.
    const auto& segs = b.session.source.continuous.at(1).segments;
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[2].firstFrame, 9u);
    EXPECT_EQ(segs[2].filePath, (dir / "20240601_120000.bak").string());
    EXPECT_EQ(segs[2].scrambleIndex, 41);
    // Progress: 1 after the header, a running sum per range, 95 at the end.
    ASSERT_GE(b.progress.size(), 3u);
    EXPECT_EQ(b.progress.front(), 1);
    const size_t n = b.session.source.backupSets.at(0).map.RangeCount();
    const std::vector<int> tail(b.progress.end() - 3, b.progress.end());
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
    WriteSet(*image_, src, Pick{{0, 2}, {}, {1}}, dir / "a.bak", 7);
    WriteSet(*image_, src, Pick{{1}, {0}, {0}}, dir / "b.bak", 200);
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.session.source.backupSets.size(), 2u);
    ExpectSameLists(card_->session, b.session);
}

TEST_F(AnalyseBackup, OnlyNamesEndingExactlyInBakAreRead) {
    const fs::path dir = NewFolder("names");
    WriteSet(*image_, card_->session.source, Pick{{0}, {}, {}}, dir / "upper.BAK", 3);
    {   // Only an upper-case name: nothing to read.
        Analysed b;
        AnalysePath(b, dir.string());
        EXPECT_EQ(b.session.source.backupFileCount, 0);
        EXPECT_EQ(b.result, 1);
    }
    WriteSet(*image_, card_->session.source, Pick{{1}, {}, {}}, dir / "good.bak", 3);
    std::ofstream(dir / "empty.bak").close();
    {
        std::ofstream random(dir / "random.bak", std::ios::binary);
        for (int i = 0; i < 5000; ++i) random.put(char((i * 2654435761u) >> 24));
    }
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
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
    EXPECT_EQ(b.result, 8);
}

TEST(AnalyseBackupWrapped, HistoryRecordingAcrossTheAreaEndIsJoinedAgain) {
    std::string recs;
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
    for (const auto& e : hist) crosses |= e.first.sector > e.last.sector;
    ASSERT_TRUE(crosses);
    const fs::path dir = NewFolder("hwrap");
    WriteSet(img, card.session.source, All(card.session.source), dir / "h.bak", 77);
    Analysed b;
    AnalysePath(b, dir.string());
    ASSERT_EQ(b.result, 0);
    ExpectSameLists(card.session, b.session);
}

} // namespace
} // namespace corvid
