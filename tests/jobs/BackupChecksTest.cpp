// The backup dialog's logic: sizes and their texts, and the Start checks in order.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "jobs/BackupChecks.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// A fresh directory per call under a pid-named parent, emptied first so earlier runs leave nothing
// behind.
fs::path Scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("corvid-backup-checks-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// An existing directory whose path is exactly `length` bytes long.
std::string DirOfLength(const fs::path& base, size_t length) {
    std::string p = base.string();
    // Each step adds a slash plus up to 100 'd's, and the last part is cut to length - size - 1 so
    // the path lands exactly on length. For example, a 60-byte base aiming at 218 grows to 161 and
    // then by 57 to 218.
    while (p.size() + 1 < length) {
        const size_t part = std::min<size_t>(100, length - p.size() - 1);
        p += "/" + std::string(part, 'd');
    }
    fs::create_directories(p);
    EXPECT_EQ(p.size(), length);
    return p;
}

// A free-space function that always succeeds with a fixed byte count, so the checks don't depend
// on the real disk.
FreeSpaceFunction Free(uint64_t bytes) {
    return [bytes](const std::string&, uint64_t& out) {
        out = bytes;
        return true;
    };
}

// expected is the check result, and text and caption are what BackupCheckText gives for it, both
// empty for Ok.
struct CheckCase {
    const char* name;
    std::string folder;
    bool all;
    uint64_t selected, total, free;
    bool hasItems;
    BackupCheck expected;
    const char* text;
    const char* caption;
};

TEST(BackupChecks, StartChecksRunInOrderWithTheirMessages) {
    const fs::path base = Scratch("order");
    const std::string ok = base.string();
    const fs::path source = base / "card";
    fs::create_directories(source);
    const std::string fits = DirOfLength(base / "f", 218);     // 218 + 36 = 254
    const std::string tooLong = DirOfLength(base / "t", 219);  // 255
    const std::string star = (base / "a*b").string();
    fs::create_directories(star);
    const std::string control = (base / "a\tb").string();
    fs::create_directories(control);
    const std::string missing = (base / "missing").string();
    // The cases fix the precedence. An empty folder is caught first, then the source itself (with
    // or without a trailing slash), then a missing folder, even one 300 bytes too long. The length
    // limit comes next (218 passes, 219 fails), then '*' or a tab, and then space, which wins even
    // when nothing is chosen.
    const std::vector<CheckCase> cases = {
        {"empty", "", false, 10, 20, 100, true, BackupCheck::NoFolder, "フォルダを選択してください。", "バックアップ"},
        {"source", source.string(), false, 10, 20, 100, true, BackupCheck::SourceItself,
         "データのあるSDカード以外を選択してください。", "バックアップ"},
        {"source/", source.string() + "/", false, 10, 20, 100, true, BackupCheck::SourceItself,
         "データのあるSDカード以外を選択してください。", "バックアップ"},
        {"missing", missing, false, 10, 20, 100, true, BackupCheck::FolderMissing, "指定したフォルダが存在していません。",
         "エラー"},
        {"missing before long", missing + std::string(300, 'x'), false, 10, 20, 100, true,
         BackupCheck::FolderMissing, "指定したフォルダが存在していません。", "エラー"},
        {"fits", fits, false, 10, 20, 100, true, BackupCheck::Ok, "", ""},
        {"too long", tooLong, false, 10, 20, 100, true, BackupCheck::NameTooLong, "ファイル名が長すぎます。", "エラー"},
        {"wildcard", star, false, 10, 20, 100, true, BackupCheck::InvalidCharacter,
         "ファイル名に利用できない文字が含まれています。", "エラー"},
        {"control", control, false, 10, 20, 100, true, BackupCheck::InvalidCharacter,
         "ファイル名に利用できない文字が含まれています。", "エラー"},
        {"selected above free", ok, false, 101, 200, 100, true, BackupCheck::NotEnoughSpace,
         "保存先の空き容量が不足しています。", "バックアップ"},
        {"space before nothing", ok, false, 101, 200, 100, false, BackupCheck::NotEnoughSpace,
         "保存先の空き容量が不足しています。", "バックアップ"},
        {"selected equal to free", ok, false, 100, 200, 100, true, BackupCheck::Ok, "", ""},
        {"all counts the total", ok, true, 10, 101, 100, true, BackupCheck::NotEnoughSpace,
         "保存先の空き容量が不足しています。", "バックアップ"},
        {"nothing chosen", ok, false, 0, 200, 100, false, BackupCheck::NothingChosen, "記録できるデータがありません。",
         "バックアップ"},
        {"all needs no items", ok, true, 0, 100, 100, false, BackupCheck::Ok, "", ""},
    };
    // Space compares selectedBytes, or totalBytes when all is set, against free space, and equal
    // is enough. NothingChosen needs no items and is skipped under all.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        BackupStartInput in;
        in.folder = c.folder;
        // The same card directory is the source in every case, so only a folder naming it gives
        // SourceItself.
        in.sourcePath = source.string();
        in.all = c.all;
        in.sizes.selectedBytes = c.selected;
        in.sizes.totalBytes = c.total;
        in.hasItems = c.hasItems;
        const BackupCheck got = CheckBackupStart(in, Free(c.free));
        EXPECT_EQ(got, c.expected);
        EXPECT_STREQ(BackupCheckText(got).text, c.text);
        EXPECT_STREQ(BackupCheckText(got).caption, c.caption);
    }
}

// The source is a device path that no folder can match, so this refusal comes from cardRoot. A
// folder under the card root is refused, while its parent passes with no bytes selected against 1
// free.
TEST(BackupChecks, DestinationOnTheCardItselfIsRefused) {
    const fs::path base = Scratch("card-root");
    fs::create_directories(base / "mnt" / "DCIM");
    BackupStartInput in;
    in.sourcePath = "/dev/sdz";
    in.cardRoot = (base / "mnt").string();
    in.hasItems = true;
    in.folder = (base / "mnt" / "DCIM").string();
    EXPECT_EQ(CheckBackupStart(in, Free(1)), BackupCheck::SourceItself);
    in.folder = base.string();
    EXPECT_EQ(CheckBackupStart(in, Free(1)), BackupCheck::Ok);
}

TEST(BackupChecks, SmallFileSystemIsRefusedThroughStatvfs) {
    const fs::path dir = Scratch("tmpfs");
    // A tmpfs mount needs privileges, so the test is skipped where it fails. Without a free-space
    // function, CheckBackupStart asks the file system itself.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs mount here";
    BackupStartInput in;
    in.folder = dir.string();
    in.hasItems = true;
    in.sizes.selectedBytes = 2u << 20;
    const BackupCheck big = CheckBackupStart(in);
    in.sizes.selectedBytes = 512u << 10;
    // Both results are held in locals so the mount is undone before anything is compared. 2 MiB
    // does not fit the 1 MiB tmpfs, while 512 KiB does.
    const BackupCheck small = CheckBackupStart(in);
    ::umount(dir.c_str());
    EXPECT_EQ(big, BackupCheck::NotEnoughSpace);
    EXPECT_EQ(small, BackupCheck::Ok);
}

TEST(BackupSizes, TextsShowOneDecimal) {
    // Sizes are shown in MiB rounded, not truncated: 1572864 is exactly 1.5 MiB, and 104857 is
    // just under 0.1 MiB yet shows 0.1. 10 GiB shows as 10240.0.
    EXPECT_EQ(FormatBackupSize(1572864), "1.5 MB");
    EXPECT_EQ(FormatBackupSize(0), "0.0 MB");
    EXPECT_EQ(FormatBackupSize(104857), "0.1 MB");
    EXPECT_EQ(FormatBackupSize(uint64_t(10) << 30), "10240.0 MB");
}

// RecordingBytes counts from the end record's start sector to its own sector inclusive, so
// 100..109 is 10 sectors and 110..110 is 1, giving 11 × 512.
CKVAreaDat Segment(uint32_t s, uint32_t e) {
    CKVAreaDat d;
    d.endRecord.startSector.Set(s);
    d.endRecord.ownSector.Set(e);
    return d;
}

CKVLogList History(uint32_t firstSector, uint32_t lastSector, uint32_t firstSeq, uint32_t lastSeq) {
    CKVLogList h;
    h.first.sector = firstSector;
    h.last.sector = lastSector;
    h.first.recordSequence.Set(firstSeq);
    h.last.recordSequence.Set(lastSeq);
    return h;
}

TEST(BackupSizes, EntrySizes) {
    CKVRecList r;
    r.segments.push_back(Segment(100, 109));
    r.segments.push_back(Segment(110, 110));
    EXPECT_EQ(RecordingBytes(r), 11u * 512);
    // Start below end: the sectors.
    EXPECT_EQ(HistoryBytes(History(500, 509, 1, 20)), 10u * 512);
    // Wrapped (start above end): 256 per record, rounded up to an even count.
    EXPECT_EQ(HistoryBytes(History(900, 3, 10, 16)), 256u * 8);
    // Sequences 10..16 are 7 records, rounded up to 8, and 10..17 are already 8, so both give
    // 2048. The single-sector case has one record, rounded up to 2, giving 512.
    EXPECT_EQ(HistoryBytes(History(900, 3, 10, 17)), 256u * 8);
    // One sector.
    EXPECT_EQ(HistoryBytes(History(7, 7, 4, 4)), 256u * 2);
}

TEST(BackupSizes, SelectedAndTotalWithFlags) {
    CRecordSource src;
    CKVRecList a, b;
    // a spans 2 sectors and b spans 4, and the history's sectors 10..13 are another 4.
    a.segments.push_back(Segment(0, 1));  // 1024
    b.segments.push_back(Segment(0, 3));  // 2048
    src.continuous.push_back(a);
    src.continuous.push_back(b);
    src.continuousCount = 2;
    src.history.push_back(History(10, 13, 0, 7));  // 2048
    src.historyCount = 1;
    BackupSelection sel;
    sel.continuous = {0, 1};
    // sel.continuous holds one tick per entry, 0 for a and 1 for b, so only b's 2048 bytes and one
    // entry are selected. The flags carry no event bit because the source has no events.
    const BackupSizes z = ComputeBackupSizes(src, sel);
    EXPECT_EQ(z.totalBytes, 1024u + 2048 + 2048);
    EXPECT_EQ(z.totalCount, 3u);
    EXPECT_EQ(z.selectedBytes, 2048u);
    EXPECT_EQ(z.selectedCount, 1u);
    EXPECT_EQ(z.contentFlags, kBackupHasContinuous | kBackupHasHistory | kBackupTickedContinuous);
    // 2048 bytes is far below 0.05 MiB, so it shows as 0.0.
    EXPECT_EQ(z.SelectedText(), "0.0 MB");
    // Entries beyond the count are not counted.
    src.continuousCount = 1;
    // b is still in the vector but falls outside continuousCount, leaving 1024 + 2048.
    EXPECT_EQ(ComputeBackupSizes(src, sel).totalBytes, 1024u + 2048);
}

} // namespace
} // namespace corvid
