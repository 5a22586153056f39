/*
 * Checks how ReadBackupMap takes apart a backup file held in memory, and how the map it returns is
 * then used. Each test writes a good file from BackupFixture and then edits the plain header or
 * one scrambled map entry with the helpers below. The map holds 32-byte entries from offset 48,
 * and each entry is four 8-byte fields. Every entry byte is XORed with the table byte picked by
 * the key index at offset 22. A refused file must leave the map without ranges. Accepted maps are
 * then checked for range lookup, checks against other files of a set, and reads that stay inside a
 * range.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/BackupSetReader.h"
#include "card/MemoryBlockDevice.h"
#include "card/ScrambleTable.h"
#include "recording/BackupMap.h"
#include "recording/BackupTestFixture.h"

namespace corvid {
namespace {

using backuptest::BackupFixture;
using testcard::Bytes;

// Writes v little-endian without scrambling, so it only suits the plain header bytes before offset
// 48.
void Put64(Bytes& b, size_t off, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.at(off + i) = uint8_t(v >> (8 * i));
}

// Edits one field of a map entry through the scrambling.
void PutRangeField(Bytes& file, size_t entry, size_t field, uint64_t v) {
    // The key byte comes from the table entry chosen by the key index stored at byte 22, as the
    // reader also expects.
    const uint8_t key = kScrambleTable[file.at(22)];
    // Entry e starts at 48 + 32 * e; for example, entry 3's position field (16) lies at 48 + 96 +
    // 16 = 160.
    const size_t off = 48 + 32 * entry + field;
    for (int i = 0; i < 8; ++i) file.at(off + i) = uint8_t(uint8_t(v >> (8 * i)) ^ key);
}
// Reverses PutRangeField, so an edit can start from the value as written.
uint64_t RangeField(const Bytes& file, size_t entry, size_t field) {
    const uint8_t key = kScrambleTable[file.at(22)];
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(uint8_t(file.at(48 + 32 * entry + field + i) ^ key)) << (8 * i);
    return v;
}
// Field offsets inside one 32-byte entry: card start, card end (inclusive), file position, length.
constexpr size_t kStart = 0, kEnd = 8, kPos = 16, kLen = 24;

// Reads the map through a fresh in-memory device over the edited bytes.
BackupMapStatus Read(const Bytes& file, BackupFileMap& map) {
    MemoryBlockDevice dev(file, false);
    return ReadBackupMap(dev, map);
}

// One edit of a good file and the status the reader must give for it.
struct Case {
    const char* name;
    std::function<void(Bytes&)> edit;
    BackupMapStatus want;
};

TEST(BackupMap, RefusesFilesThatDoNotHoldTheirMap) {
    BackupFixture fx;
    fx.Lay();
    const Bytes good = fx.Write();
    const size_t n = fx.writer.File(0).ranges.size();
    const size_t seg = 3; // the first recording range (after MBR, header 1, parameters 1)

    const std::vector<Case> cases = {
        {"as written", [](Bytes&) {}, BackupMapStatus::Ok},
        {"range count's high half ignored", [](Bytes& f) { f[28] = 0x5A; }, BackupMapStatus::Ok},
        {"empty file", [](Bytes& f) { f.clear(); }, BackupMapStatus::NotBackup},
        {"shorter than the header", [](Bytes& f) { f.resize(47); }, BackupMapStatus::NotBackup},
        {"marker changed", [](Bytes& f) { f[11] = '_' + 1; }, BackupMapStatus::NotBackup},
        {"random bytes",
         [](Bytes& f) { for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 131 + 7); },
         BackupMapStatus::NotBackup},
        {"truncated by one byte", [](Bytes& f) { f.pop_back(); }, BackupMapStatus::BadMap},
        {"truncated inside the map", [](Bytes& f) { f.resize(200); }, BackupMapStatus::BadMap},
        {"file length beyond the file",
         [](Bytes& f) { Put64(f, 32, f.size() + 512); }, BackupMapStatus::BadMap},
        {"huge range count", [](Bytes& f) { Put64(f, 24, 0xFFFFFFFFu); }, BackupMapStatus::BadMap},
        {"fewer than three ranges", [](Bytes& f) { Put64(f, 24, 2); }, BackupMapStatus::BadMap},
        {"two ranges share file bytes",
         [&](Bytes& f) { PutRangeField(f, seg + 1, kPos, RangeField(f, seg, kPos) + 512); },
         BackupMapStatus::BadMap},
        {"range inside the map",
         [&](Bytes& f) { PutRangeField(f, 1, kPos, 48); }, BackupMapStatus::BadMap},
        {"range past the end of the file",
         [&](Bytes& f) { PutRangeField(f, n - 1, kPos, f.size()); }, BackupMapStatus::BadMap},
        {"range length past the end",
         [&](Bytes& f) {
             const uint64_t len = RangeField(f, n - 1, kLen) + 512;
             PutRangeField(f, n - 1, kLen, len);
             // End is moved along with the length so that the two still agree; only the check
             // against the file's end can fail.
             PutRangeField(f, n - 1, kEnd, RangeField(f, n - 1, kStart) + len - 1);
         },
         BackupMapStatus::BadMap},
        {"position wraps round",
         [&](Bytes& f) { PutRangeField(f, seg, kPos, 0x00FFFFFFFFFFFF00ull); }, BackupMapStatus::BadMap},
        {"end disagrees with length",
         [&](Bytes& f) { PutRangeField(f, seg, kEnd, RangeField(f, seg, kEnd) + 512); },
         BackupMapStatus::BadMap},
        {"zero length",
         [&](Bytes& f) {
             PutRangeField(f, seg, kLen, 0);
             // End becomes start - 1, so it still agrees with a zero length and only the zero
             // length itself is refused.
             PutRangeField(f, seg, kEnd, RangeField(f, seg, kStart) - 1);
         },
         BackupMapStatus::BadMap},
        {"card start not on a sector",
         [&](Bytes& f) {
             // Start and end move together, so the length still agrees and only the alignment to
             // 512 is wrong.
             PutRangeField(f, seg, kStart, RangeField(f, seg, kStart) + 1);
             PutRangeField(f, seg, kEnd, RangeField(f, seg, kEnd) + 1);
         },
         BackupMapStatus::BadMap},
    };
    // Each case edits its own copy of the good bytes, so the edits never pile up.
    for (const Case& c : cases) {
        Bytes f = good;
        c.edit(f);
        BackupFileMap map;
        EXPECT_EQ(Read(f, map), c.want) << c.name;
        // A refused file must not leave part of a map behind.
        if (c.want != BackupMapStatus::Ok) EXPECT_TRUE(map.ranges.empty()) << c.name;
        else EXPECT_EQ(map.RangeCount(), n) << c.name;
    }
}

// Two ranges that copy the same card sectors are not a fault: the first one in map
// order is used.
TEST(BackupMap, FirstRangeHoldingACardPositionWins) {
    BackupFixture fx;
    fx.Lay();
    Bytes f = fx.Write();
    // Let range 4 claim range 3's card sectors (it keeps its own data).
    const uint64_t start3 = RangeField(f, 3, kStart);
    const uint64_t len4 = RangeField(f, 4, kLen);
    PutRangeField(f, 4, kStart, start3);
    PutRangeField(f, 4, kEnd, start3 + len4 - 1);
    BackupFileMap map;
    ASSERT_EQ(Read(f, map), BackupMapStatus::Ok);
    // The lookup returns range 3, and the sector read gives range 3's data, which matches the
    // card.
    EXPECT_EQ(map.FindRange(start3), 3);
    MemoryBlockDevice dev(f, false);
    Bytes s(512);
    ASSERT_TRUE(ReadBackupSector(dev, map, start3 / 512, s));
    EXPECT_EQ(s, fx.CardBytes(start3, 512));
}

// Ranges stored in a further file of the set are checked against that file's size.
TEST(BackupMap, RangesOfAnotherFileAreCheckedAgainstThatFile) {
    BackupFixture fx;
    fx.Lay();
    Bytes f = fx.Write();
    const uint64_t loc = RangeField(f, 3, kPos);
    // The top byte of the position field holds the file index, as FileIndex shows; the low 56 bits
    // keep the position.
    PutRangeField(f, 3, kPos, (loc & 0x00FFFFFFFFFFFFFFull) | (uint64_t{1} << 56));
    BackupFileMap map;
    ASSERT_EQ(Read(f, map), BackupMapStatus::Ok);
    EXPECT_EQ(map.ranges[3].FileIndex(), 1);
    const uint64_t end = map.ranges[3].FilePosition() + map.ranges[3].Length();
    // File 1 must reach the range's last byte: one byte short fails, while file 0's own size still
    // passes.
    EXPECT_TRUE(CheckBackupRanges(map, 1, end));
    EXPECT_FALSE(CheckBackupRanges(map, 1, end - 1));
    EXPECT_TRUE(CheckBackupRanges(map, 0, f.size()));
    // Not in this file: a direct read through this file's map refuses it.
    MemoryBlockDevice dev(f, false);
    Bytes s(512);
    EXPECT_FALSE(ReadBackupSector(dev, map, map.ranges[3].CardStart() / 512, s));

    CBackupSetReader reader;
    EXPECT_TRUE(AddToSetReader(reader, map, 0));
    EXPECT_FALSE(AddToSetReader(reader, map, 255)); // file index 1 + 255 does not fit
    CBackupSetReader drive;
    drive.isDrive = true;
    // The same map is refused by a reader whose isDrive flag is set.
    EXPECT_FALSE(AddToSetReader(drive, map, 0));
}

TEST(BackupMap, RangeReadsStayInsideTheRange) {
    BackupFixture fx;
    fx.Lay();
    const Bytes f = fx.Write();
    BackupFileMap map;
    ASSERT_EQ(Read(f, map), BackupMapStatus::Ok);
    MemoryBlockDevice dev(f, false);
    const CBackupRange& r = map.ranges[3];
    Bytes buf(1024);
    // 1024 bytes ending exactly at the range's end are allowed; starting 512 bytes later would
    // pass the end.
    EXPECT_TRUE(ReadBackupRange(dev, map, 3, r.Length() - 1024, buf));
    EXPECT_EQ(buf, fx.CardBytes(r.CardStart() + r.Length() - 1024, 1024));
    EXPECT_FALSE(ReadBackupRange(dev, map, 3, r.Length() - 512, buf));
    // An index equal to RangeCount is one past the last range.
    EXPECT_FALSE(ReadBackupRange(dev, map, map.RangeCount(), 0, buf));
}

} // namespace
} // namespace corvid
