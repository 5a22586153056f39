// The backup job on a card image built by corvid-mkcard: what it writes lists like
// the card, the card stays untouched, and a run that stops leaves nothing behind.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <fstream>

#include "BackupJobFixture.h"
#include "card/FileBlockDevice.h"
#include "recording/BackupMap.h"

namespace corvid {
namespace {

using namespace backupjobtest;

// Builds the card image once and analyses it into one shared session for the whole suite. Each
// test reads from card_ and writes into its own fresh folder, so no test changes the card or its
// lists. The counts asserted at set-up (three continuous, one event, two history recordings) are
// what the row comparisons and range arithmetic below rely on.
class BackupJob : public ::testing::Test {
protected:
    // A failed ASSERT here ends set-up early, so every test then runs against a missing or partial
    // card.
    static void SetUpTestSuite() {
        std::string err;
        image_ = new std::string(test::BuildCard(CardScenario(), "backup-job", &err).string());
        ASSERT_FALSE(image_->empty()) << err;
        card_ = new CViewerSession;
        ASSERT_TRUE(Open(*card_, *image_));
        ASSERT_EQ(card_->source.continuous.size(), 3u);
        ASSERT_EQ(card_->source.event.size(), 1u);
        ASSERT_EQ(card_->source.history.size(), 2u);
    }
    static void TearDownTestSuite() {
        delete card_;
        delete image_;
    }

    // Held as heap pointers so they outlive each test; they are created in SetUpTestSuite and
    // deleted in TearDownTestSuite.
    static std::string* image_;
    static CViewerSession* card_;
};
std::string* BackupJob::image_ = nullptr;
CViewerSession* BackupJob::card_ = nullptr;

// Requests every recording on the card, written below out; the other request fields keep their
// defaults.
BackupJobRequest All(const fs::path& out) {
    BackupJobRequest r;
    r.folder = out.string();
    r.all = true;
    return r;
}

TEST_F(BackupJob, AllRecordingsListLikeTheCardAndTheCardIsUnchanged) {
    // The hash is taken before the run and compared after it, which shows the job only reads the
    // image.
    const std::string before = Sha256(*image_);
    const fs::path out = NewFolder("all");
    CBackupJob job(card_->source, All(out));
    MessageQueue queue;
    Window window(queue);
    // Run returns 1 on success; the error code is printed only when it does not.
    ASSERT_EQ(RunJob(job, queue, window), 1) << int(job.Error());
    EXPECT_EQ(job.Error(), BackupJobError::None);
    EXPECT_EQ(Sha256(*image_), before);

    // One dated folder holding the files; named after the first recording's start.
    ASSERT_EQ(FolderEntries(out).size(), 1u);
    ASSERT_EQ(job.Files().size(), 1u);
    // The file is named after the earliest recording's start, not the run time: 2024-05-01
    // 10:00:00 gives 20240501_100000.bak.
    EXPECT_EQ(fs::path(job.Files()[0]).filename(), "20240501_100000.bak");
    // Folder() ends with a separator, so its parent_path is the dated folder itself, which must be
    // the folder holding the file.
    EXPECT_EQ(fs::path(job.Files()[0]).parent_path(), fs::path(job.Folder()).parent_path());

    // Progress from 10 to 100 in steps of 90 / files.
    std::vector<uint64_t> progress;
    for (const Message& m : window.notices)
        if (m.id == WM_JOB_PROGRESS) progress.push_back(m.wParam);
    // With one file the step is 90 / 1 = 90, so exactly two positions arrive: 10, then 100.
    EXPECT_EQ(progress, (std::vector<uint64_t>{10, 100}));

    CViewerSession backup;
    // The backup folder is opened as a source like a card; isCard 0 marks it as a folder.
    // Comparing every list row checks that times, texts, frame counts and segment counts all
    // survived the copy.
    ASSERT_TRUE(Open(backup, job.Folder()));
    EXPECT_EQ(backup.source.isCard, 0);
    for (uint8_t t : {kListContinuous, kListEvent, kListHistory}) {
        SCOPED_TRACE(int(t));
        EXPECT_EQ(Rows(backup, t), Rows(*card_, t));
    }
}

TEST_F(BackupJob, FileFrontIsPlainAndMatchesThePlan) {
    const fs::path out = NewFolder("front");
    CBackupJob job(card_->source, All(out));
    // Fixing the key lets the test check that the map and KeyIndices report the same value.
    job.pickKey = [] { return uint8_t(200); };
    MessageQueue queue;
    Window window(queue);
    ASSERT_EQ(RunJob(job, queue, window), 1);
    ASSERT_EQ(job.Files().size(), 1u);
    FileOpenResult f = FileBlockDevice::Open(job.Files()[0], FileAccess::ReadOnly);
    ASSERT_TRUE(f.device);
    BackupFileMap map;
    // The map is read from the plain front of the file; its stated length must equal the real file
    // size.
    ASSERT_EQ(ReadBackupMap(*f.device, map), BackupMapStatus::Ok);
    EXPECT_EQ(map.header.version.Get(), 1u);
    EXPECT_EQ(map.KeyIndex(), 200);
    EXPECT_EQ(job.KeyIndices(), (std::vector<uint8_t>{200}));
    EXPECT_EQ(map.header.fileLength.Get(), f.device->SizeBytes());
    // n = 2N + 3 + recording ranges: 3 + 3 + 1 continuous segments, 2 event
    // segments, 2 history recordings (not wrapped).
    const uint32_t N = card_->source.header.paramCount;
    // The scenario has 1 + 3 + 1 = 5 continuous segments, 2 event segments and 2 history
    // recordings. With N = 1 this gives 2 + 3 + 5 + 2 + 2 = 14 ranges.
    EXPECT_EQ(map.RangeCount(), 2 * N + 3 + 5 + 2 + 2);
    // The fixed places hold the card's header sectors.
    EXPECT_EQ(map.ranges[1].CardStart(), uint64_t(card_->source.header.firstHeaderSector) * 512);
    EXPECT_EQ(map.ranges.back().CardStart(), uint64_t(card_->source.header.lastHeaderSector) * 512);
    // The copy buffer is what the largest range needs, not a fixed size.
    uint64_t largest = 0;
    for (const CBackupRange& r : map.ranges) largest = std::max(largest, r.Length());
    ASSERT_LT(largest, kBackupPieceBytes);
    // PieceBytes must equal the largest range exactly, and that range must stay below
    // kBackupPieceBytes.
    EXPECT_EQ(job.PieceBytes(), largest);
}

TEST_F(BackupJob, ChosenRecordingsOnly) {
    const fs::path out = NewFolder("chosen");
    BackupJobRequest r;
    r.folder = out.string();
    // Entries act as per-recording flags: {0, 1, 1} chooses continuous recordings 1 and 2, and {0,
    // 1} chooses only history 1. The event list is left empty, so no event recording is copied.
    // The file takes the earliest chosen start, 10:10:00.
    r.selection.continuous = {0, 1, 1};
    r.selection.history = {0, 1};
    CBackupJob job(card_->source, r);
    MessageQueue queue;
    Window window(queue);
    ASSERT_EQ(RunJob(job, queue, window), 1);
    ASSERT_EQ(job.Files().size(), 1u);
    EXPECT_EQ(fs::path(job.Files()[0]).filename(), "20240501_101000.bak");
    CViewerSession backup;
    ASSERT_TRUE(Open(backup, job.Folder()));
    const auto cardCont = Rows(*card_, kListContinuous);
    EXPECT_EQ(Rows(backup, kListContinuous), (std::vector<Row>{cardCont[1], cardCont[2]}));
    EXPECT_TRUE(Rows(backup, kListEvent).empty());
    EXPECT_EQ(Rows(backup, kListHistory), (std::vector<Row>{Rows(*card_, kListHistory)[1]}));
}

TEST_F(BackupJob, BackupOfABackupFolderListsTheSameAgain) {
    const fs::path out1 = NewFolder("gen1"), out2 = NewFolder("gen2");
    CBackupJob first(card_->source, All(out1));
    first.pickKey = [] { return uint8_t(17); };
    MessageQueue q1;
    Window w1(q1);
    ASSERT_EQ(RunJob(first, q1, w1), 1);
    CViewerSession gen1;
    ASSERT_TRUE(Open(gen1, first.Folder()));

    // The second job reads the first backup folder as its source.
    CBackupJob second(gen1.source, All(out2));
    second.pickKey = [] { return uint8_t(93); };
    MessageQueue q2;
    Window w2(q2);
    ASSERT_EQ(RunJob(second, q2, w2), 1) << int(second.Error());
    CViewerSession gen2;
    ASSERT_TRUE(Open(gen2, second.Folder()));
    for (uint8_t t : {kListContinuous, kListEvent, kListHistory}) {
        SCOPED_TRACE(int(t));
        EXPECT_EQ(Rows(gen2, t), Rows(*card_, t));
    }
    // Re-scrambled with the new key: the same card bytes behind different file bytes.
    const std::string a = test::ReadWhole(first.Files().at(0)), b = test::ReadWhole(second.Files().at(0));
    ASSERT_EQ(a.size(), b.size());
    // The bytes after the plain front differ because the two keys differ.
    EXPECT_NE(a.substr(48, 4096), b.substr(48, 4096));
    EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));  // marker and version read plain
    BackupFileMap m1, m2;
    FileOpenResult f1 = FileBlockDevice::Open(first.Files()[0], FileAccess::ReadOnly);
    FileOpenResult f2 = FileBlockDevice::Open(second.Files()[0], FileAccess::ReadOnly);
    ASSERT_EQ(ReadBackupMap(*f1.device, m1), BackupMapStatus::Ok);
    ASSERT_EQ(ReadBackupMap(*f2.device, m2), BackupMapStatus::Ok);
    ASSERT_EQ(m1.RangeCount(), m2.RangeCount());
    // Every range holds the same card bytes in both generations.
    for (uint32_t i = 0; i < m1.RangeCount(); ++i) {
        std::vector<uint8_t> x(m1.ranges[i].Length()), y(m2.ranges[i].Length());
        ASSERT_TRUE(ReadBackupRange(*f1.device, m1, i, 0, x));
        ASSERT_TRUE(ReadBackupRange(*f2.device, m2, i, 0, y));
        EXPECT_EQ(x, y) << "range " << i;
    }
}

TEST_F(BackupJob, RunsInTheSameSecondShareTheFolderAndNumberTheNames) {
    const fs::path out = NewFolder("same-second");
    const TimeValue now = MakeValidTime(2024, 7, 1, 9, 30, 0);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        CBackupJob job(card_->source, All(out));
        // A fixed clock puts all three runs in the same second. They share the folder named after
        // the run time (20240701_093000), while the file names follow the first recording and get
        // _2, then _3.
        job.clock = [now] { return now; };
        MessageQueue q;
        Window w(q);
        ASSERT_EQ(RunJob(job, q, w), 1);
        EXPECT_EQ(job.Folder(), out.string() + "/20240701_093000/");
        names.push_back(fs::path(job.Files().at(0)).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"20240501_100000.bak", "20240501_100000_2.bak", "20240501_100000_3.bak"}));
}

// One stop scenario: the message sent, when it arrives, and the error the job must then report.
struct StopCase {
    uint32_t message;
    int at;  // progress position at which the message arrives (-1: before the run)
    BackupJobError error;
};

// Reuses the shared card set-up for each parameter set.
class BackupJobStop : public BackupJob, public ::testing::WithParamInterface<StopCase> {};

TEST_P(BackupJobStop, StoppedRunLeavesNoFolder) {
    const StopCase c = GetParam();
    const fs::path out = NewFolder("stop");
    CBackupJob job(card_->source, All(out));
    MessageQueue queue;
    Window window(queue);
    // With at < 0 the message is already queued when Run starts. Otherwise the Window posts it
    // when the progress notice at that position arrives; 10 is the first position, as the
    // all-recordings test shows.
    if (c.at < 0) queue.Post({c.message, 0, 0});
    window.injectAt = c.at;
    window.inject = c.message;
    // A stopped run returns 0, records no files and leaves the output folder empty, so the dated
    // folder it created is removed as well.
    EXPECT_EQ(RunJob(job, queue, window), 0);
    EXPECT_EQ(job.Error(), c.error);
    EXPECT_TRUE(job.Files().empty());
    EXPECT_TRUE(FolderEntries(out).empty()) << FolderEntries(out).front();
}

INSTANTIATE_TEST_SUITE_P(BackupStop, BackupJobStop,
                         ::testing::Values(StopCase{WM_JOB_CANCEL, -1, BackupJobError::Cancelled},
                                           StopCase{WM_JOB_CANCEL, 10, BackupJobError::Cancelled},
                                           StopCase{WM_CARD_REMOVED, 10, BackupJobError::CardRemoved}));

// Both runs use one clock value, so they write into the same dated folder. Cancelling the second
// run must remove only its own work and keep the first run's file.
TEST_F(BackupJob, CancelledRunInASharedFolderKeepsTheEarlierRunsFiles) {
    const fs::path out = NewFolder("shared-cancel");
    const TimeValue now = MakeValidTime(2024, 7, 1, 9, 31, 0);
    CBackupJob first(card_->source, All(out));
    first.clock = [now] { return now; };
    MessageQueue q1;
    Window w1(q1);
    ASSERT_EQ(RunJob(first, q1, w1), 1);

    CBackupJob second(card_->source, All(out));
    second.clock = [now] { return now; };
    MessageQueue q2;
    Window w2(q2);
    w2.injectAt = 10;
    w2.inject = WM_JOB_CANCEL;
    EXPECT_EQ(RunJob(second, q2, w2), 0);
    EXPECT_EQ(FolderEntries(first.Folder()), (std::vector<std::string>{"20240501_100000.bak"}));
}

// Accepts `limit` bytes, then refuses.
class ShortOutput : public BackupOutput {
public:
    // Writes to a real file, so the test can see whether a partial file is cleaned up.
    ShortOutput(std::string path, uint64_t limit) : file_(path, std::ios::binary), limit_(limit) {}
    bool Append(std::span<const uint8_t> d) override {
        // A block that would cross the limit is refused whole. For example, with 60000 bytes
        // written and a limit of 100000, a 50000-byte block writes nothing and returns false.
        if (written_ + d.size() > limit_) return false;
        file_.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        written_ += d.size();
        return true;
    }
    // Always reports success, so any failure comes only from Append.
    bool Close() override {
        file_.close();
        return true;
    }

private:
    std::ofstream file_;
    uint64_t limit_;
    uint64_t written_ = 0;
};

TEST_F(BackupJob, FailedWriteCleansUp) {
    const fs::path out = NewFolder("short");
    CBackupJob job(card_->source, All(out));
    job.openOutput = [](const std::string& path) {
        BackupOpenResult r;
        // Writing stops after 100000 bytes; the run must then end with WriteFailed and leave the
        // output folder empty.
        r.output = std::make_unique<ShortOutput>(path, 100000);
        return r;
    };
    MessageQueue queue;
    Window window(queue);
    EXPECT_EQ(RunJob(job, queue, window), 0);
    EXPECT_EQ(job.Error(), BackupJobError::WriteFailed);
    EXPECT_TRUE(FolderEntries(out).empty());
}

TEST_F(BackupJob, FilesTakeTheirNamesOnlyWhenComplete) {
    // A run killed while writing must not leave a partial file under a name that
    // the listing reads: files are written as "<name>.part" and renamed at the end.
    const fs::path out = NewFolder("rename");
    CBackupJob job(card_->source, All(out));
    std::vector<std::string> opened;
    job.openOutput = [&opened](const std::string& path) {
        opened.push_back(path);
        BackupOpenResult r;
        // A limit of UINT64_MAX never refuses, so this output only records the paths the job
        // opens.
        r.output = std::make_unique<ShortOutput>(path, UINT64_MAX);
        return r;
    };
    MessageQueue queue;
    Window window(queue);
    EXPECT_EQ(RunJob(job, queue, window), 1);
    ASSERT_FALSE(opened.empty());
    std::vector<std::string> expected;
    for (const std::string& p : opened) {
        // Each opened path must end in .part, and its stem is the name the finished file must
        // carry.
        EXPECT_EQ(fs::path(p).extension(), ".part");
        expected.push_back(fs::path(p).stem().string());
    }
    std::sort(expected.begin(), expected.end());
    // The folder must hold only the renamed files; a leftover .part file would make this
    // comparison fail.
    auto entries = FolderEntries(job.Folder());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
}

TEST_F(BackupJob, FullFileSystemCleansUp) {
    const fs::path out = NewFolder("tmpfs");
    // Mounting needs privileges, so the test is skipped where the mount fails; a 256 KiB tmpfs is
    // expected to run out of space.
    if (::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs mount here";
    CBackupJob job(card_->source, All(out));
    MessageQueue queue;
    Window window(queue);
    const uint8_t flag = RunJob(job, queue, window);
    // Entries are read before unmounting, because afterwards the path shows the folder underneath
    // rather than the tmpfs contents.
    const auto left = FolderEntries(out);
    ::umount(out.c_str());
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(job.Error(), BackupJobError::DiskFull);
    // The text for DiskFull must contain the expected phrase.
    EXPECT_NE(std::string(BackupJobErrorText(job.Error())).find("空き容量"), std::string::npos);
    EXPECT_TRUE(left.empty());
}

TEST_F(BackupJob, NothingChosenWritesNothing) {
    const fs::path out = NewFolder("nothing");
    // Default request: the all flag is unset and the selection is empty, so the job must stop with
    // NothingChosen before creating anything.
    BackupJobRequest r;
    r.folder = out.string();
    CBackupJob job(card_->source, r);
    MessageQueue queue;
    Window window(queue);
    EXPECT_EQ(RunJob(job, queue, window), 0);
    EXPECT_EQ(job.Error(), BackupJobError::NothingChosen);
    EXPECT_TRUE(FolderEntries(out).empty());
}

TEST(BackupKeys, NeighboursNeverShareAKey) {
    // A generator stuck on one value still gives neighbouring files different keys.
    const auto same = PickBackupKeys(5, [] { return uint8_t(254); });
    // A generator stuck on 254 alternates with 0, so neighbouring files never share a key.
    EXPECT_EQ(same, (std::vector<uint8_t>{254, 0, 254, 0, 254}));
    // An empty generator falls back to the job's own source; every key stays at or below 254 and
    // differs from the one before it.
    const auto randomKeys = PickBackupKeys(64, {});
    for (size_t i = 0; i < randomKeys.size(); ++i) {
        EXPECT_LE(randomKeys[i], 254);
        if (i) EXPECT_NE(randomKeys[i], randomKeys[i - 1]);
    }
}

TEST(BackupNames, CounterFollowsTheTime) {
    const TimeValue t = MakeValidTime(2024, 1, 1, 12, 0, 0);
    // Counter 1 adds no suffix and higher counters append _n. A folder given with or without a
    // trailing slash yields exactly one separator.
    EXPECT_EQ(BackupFileName("/b/", t, 1), "/b/20240101_120000.bak");
    EXPECT_EQ(BackupFileName("/b", t, 2), "/b/20240101_120000_2.bak");
    EXPECT_EQ(BackupFileName("/b/", t, 3), "/b/20240101_120000_3.bak");
}

} // namespace
} // namespace corvid
