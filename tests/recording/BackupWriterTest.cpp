/*
 * Checks how CBackupWriter turns recording segments and history ring spans into backup files, and
 * the bytes it stores for a file's header and range map. Each test first plans every source with
 * PlanBackupFiles, then calls BeginBackupFile with one key per planned file, adds the same sources
 * in the same order with AddSegmentRanges or AddHistoryRanges, and closes with FinishBackupFile.
 * Each planned file lists fixed ranges (sector 0, the header, and for N = 1 one sector after it
 * and one before the last) around its data ranges. The tests also cover the limit at which a file
 * is closed, ring wrap-round, refused calls and file naming.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "record/TimeValue.h"
#include "recording/BackupWriter.h"
#include "recording/BackupTestFixture.h"

namespace corvid {
namespace {

using testcard::Get32;

// Joins two 32-bit reads into one 64-bit value: the half at off is the low word, and the half at
// off + 4 is the high word.
uint64_t Get64(const std::vector<uint8_t>& b, size_t off) {
    return uint64_t{Get32(b, off)} | uint64_t{Get32(b, off + 4)} << 32;
}

// Holds the four values of one range so a whole expected row can be compared field by field.
struct RangeFields {
    uint64_t cardStart, cardEnd, filePos, length;
};

// Uses at(), so an index past the end of the range list throws and fails the test rather than
// reading beyond the vector.
RangeFields RangeAt(const CBackupPlannedFile& f, size_t i) {
    const CBackupRange& r = f.ranges.at(i);
    return {r.CardStart(), r.CardEnd(), r.FilePosition(), r.Length()};
}

// One recording of two segments, N = 1: n = 7, map at 48-271, sector 0 at 272,
// header copy 1 at 784, its parameter record at 1296, the first segment at 1808.
TEST(BackupWriter, LaysOutTwoSegmentsWithOneParameterRecord) {
    // S is the header sector and L the last sector of the card; both become fixed ranges, at S and
    // S + 1 after sector 0, and at L - 1 and L after the data.
    const uint32_t S = 1000, L = 9000;
    std::vector<BackupSegmentSpan> rec = {{2000, 2009, 100}, {2010, 2029, 160}};
    CBackupWriter w;
    w.PlanBackupFiles(std::span<const BackupSegmentSpan>(rec));
    const uint8_t key[] = {9};
    // Arguments are N = 1, the header's byte position, a backup time of 500 and one key for the
    // single planned file.
    ASSERT_TRUE(w.BeginBackupFile(1, uint64_t{S} * 512, 500, key));
    ASSERT_TRUE(w.AddSegmentRanges(std::span<const BackupSegmentSpan>(rec)));
    ASSERT_TRUE(w.FinishBackupFile(uint64_t{L} * 512));
    ASSERT_EQ(w.FileCount(), 1u);
    const CBackupPlannedFile& f = w.File(0);
    // Seven ranges: sector 0, S, S + 1, the two segments, L - 1 and L; the map is 7 × 32 = 224
    // bytes after the 48-byte header, ending at 271.
    ASSERT_EQ(f.rangeCount, 7u);
    ASSERT_EQ(f.ranges.size(), 7u);
    const std::vector<RangeFields> want = {
        {0, 511, 272, 512},
        {S * 512ull, S * 512ull + 511, 784, 512},
        {(S + 1) * 512ull, (S + 1) * 512ull + 511, 1296, 512},
        {2000 * 512ull, 2009 * 512ull + 511, 1808, 10 * 512},
        {2010 * 512ull, 2029 * 512ull + 511, 1808 + 10 * 512, 20 * 512},
        {(L - 1) * 512ull, (L - 1) * 512ull + 511, 1808 + 30 * 512, 512},
        {L * 512ull, L * 512ull + 511, 1808 + 31 * 512, 512},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        const RangeFields got = RangeAt(f, i);
        EXPECT_EQ(got.cardStart, want[i].cardStart) << i;
        EXPECT_EQ(got.cardEnd, want[i].cardEnd) << i;
        EXPECT_EQ(got.filePos, want[i].filePos) << i;
        EXPECT_EQ(got.length, want[i].length) << i;
        // A file held in one piece gives every range file index 0.
        EXPECT_EQ(f.ranges[i].FileIndex(), 0) << i;
    }
    // The data after offset 1808 is 10 + 20 segment sectors plus the two trailing sectors, 32 ×
    // 512 bytes.
    EXPECT_EQ(f.fileLength, 1808u + 32 * 512);
    // The file's start time comes from its first segment, {2000, 2009, 100}.
    EXPECT_EQ(f.startTime, 100);
}

TEST(BackupWriter, WithoutParameterRecordsTheMapHoldsThreeFixedRanges) {
    std::vector<BackupSegmentSpan> rec = {{50, 59, 1}};
    CBackupWriter w;
    w.PlanBackupFiles(std::span<const BackupSegmentSpan>(rec));
    const uint8_t key[] = {0};
    ASSERT_TRUE(w.BeginBackupFile(0, 40 * 512, 1, key));
    ASSERT_TRUE(w.AddSegmentRanges(std::span<const BackupSegmentSpan>(rec)));
    ASSERT_TRUE(w.FinishBackupFile(900 * 512));
    const CBackupPlannedFile& f = w.File(0);
    ASSERT_EQ(f.rangeCount, 4u);
    EXPECT_EQ(RangeAt(f, 1).cardStart, 40u * 512);
    EXPECT_EQ(RangeAt(f, 2).cardStart, 50u * 512);
    // Without parameter records the data starts after the header, a four-entry map, sector 0 and
    // the header copy: 48 + 128 + 1024 = 1200.
    EXPECT_EQ(RangeAt(f, 2).filePos, 48u + 4 * 32 + 512 + 512);
    EXPECT_EQ(RangeAt(f, 3).cardStart, 900u * 512);
}

// 25 segments of 10 MiB: the 21st is met when the file already holds 200 MiB and
// closes it; the remaining 4 make the second file.
TEST(BackupWriter, PlanClosesAFileAfterTheSegmentThatFindsItFull) {
    // 10 × 2048 sectors of 512 bytes is 10 MiB, so twenty segments fill 200 MiB and the
    // twenty-first finds the file full.
    constexpr uint32_t kSectors = 10 * 2048; // 10 MiB
    std::vector<BackupSegmentSpan> segs;
    for (uint32_t i = 0; i < 25; ++i)
        segs.push_back({1000 + i * kSectors, 1000 + (i + 1) * kSectors - 1, TimeValue(1000 + i)});
    CBackupWriter w;
    w.PlanBackupFiles(std::span<const BackupSegmentSpan>(segs));
    ASSERT_EQ(w.FileCount(), 2u);
    EXPECT_EQ(w.File(0).plannedRanges, 21u);
    EXPECT_EQ(w.File(1).plannedRanges, 4u);
    EXPECT_EQ(w.File(0).startTime, 1000);
    // File 1 starts with segment index 21, whose time is 1000 + 21.
    EXPECT_EQ(w.File(1).startTime, 1021);

    const uint8_t keys[] = {3, 4};
    // Two planned files need exactly two keys; file 0 gets 3 and file 1 gets 4.
    ASSERT_TRUE(w.BeginBackupFile(1, 10 * 512, 1, keys));
    ASSERT_TRUE(w.AddSegmentRanges(std::span<const BackupSegmentSpan>(segs)));
    ASSERT_TRUE(w.FinishBackupFile(600000 * 512ull));
    // Each file carries its own fixed ranges and lists its own data from position 0 of itself.
    const CBackupPlannedFile& f1 = w.File(1);
    // File 1 holds five fixed ranges for N = 1 plus its four segments.
    ASSERT_EQ(f1.rangeCount, 2 * 1 + 3 + 4u);
    EXPECT_EQ(f1.keyIndex, 4);
    // Sector 0 follows the header and file 1's own nine-entry map: 48 + 9 × 32 = 336.
    EXPECT_EQ(RangeAt(f1, 0).filePos, 48u + 9 * 32);
    EXPECT_EQ(RangeAt(f1, 3).cardStart, uint64_t{1000 + 21 * kSectors} * 512);
    // The first data range comes after sector 0, the header and the parameter record, three
    // sectors past 336.
    EXPECT_EQ(RangeAt(f1, 3).filePos, 48u + 9 * 32 + 3 * 512);
    EXPECT_EQ(RangeAt(f1, 8).cardStart, 600000u * 512);
    for (const CBackupRange& r : f1.ranges) EXPECT_EQ(r.FileIndex(), 0);
}

// A history recording never closes a file, but after a closing segment it begins a new one.
TEST(BackupWriter, HistoryJoinsTheCurrentFileWithoutTheSizeCheck) {
    constexpr uint32_t kSectors = 10 * 2048;
    std::vector<BackupSegmentSpan> segs;
    for (uint32_t i = 0; i < 20; ++i) segs.push_back({i * kSectors, (i + 1) * kSectors - 1, 1});
    BackupHistorySpan h{5000000, 5000009, 4000000, 6000000, 7};
    std::vector<BackupSegmentSpan> more = {{9000000, 9000009, 8}, {9000010, 9000019, 9}};

    CBackupWriter w;
    // Exactly 200 MiB has been planned, so the next segment will close file 0, but the history
    // span does not.
    w.PlanBackupFiles(std::span<const BackupSegmentSpan>(segs)); // 200 MiB, file still open
    w.PlanBackupFiles(h);
    w.PlanBackupFiles(std::span<const BackupSegmentSpan>(more)); // first one closes file 0
    ASSERT_EQ(w.FileCount(), 2u);
    // File 0 holds 20 segments, the history range, and the first segment of more, which closes it.
    EXPECT_EQ(w.File(0).plannedRanges, 22u);
    EXPECT_EQ(w.File(1).plannedRanges, 1u);
    // The second segment of more opens file 1 and gives it its time of 9.
    EXPECT_EQ(w.File(1).startTime, 9);

    CBackupWriter w2;
    w2.PlanBackupFiles(std::span<const BackupSegmentSpan>(segs));
    // Here the history span comes after the closing segment, so it opens file 1 and takes its time
    // of 7.
    w2.PlanBackupFiles(std::span<const BackupSegmentSpan>(more).first(1)); // closes file 0
    w2.PlanBackupFiles(h);
    ASSERT_EQ(w2.FileCount(), 2u);
    EXPECT_EQ(w2.File(1).plannedRanges, 1u);
    EXPECT_EQ(w2.File(1).startTime, 7);
}

// A history span holds its first and last sector, the area's start and end, and a time; the listed
// pairs are the sector ranges expected in the map.
TEST(BackupWriter, HistoryRangesFollowTheRing) {
    struct Case {
        BackupHistorySpan h;
        std::vector<std::pair<uint32_t, uint32_t>> sectors;
    } cases[] = {
        {{120, 130, 100, 199, 0}, {{120, 130}}},
        {{150, 150, 100, 199, 0}, {{150, 150}}},
        {{190, 104, 100, 199, 0}, {{190, 199}, {100, 104}}},   // wraps
        {{250, 104, 100, 199, 0}, {}},                         // first sector outside the area
    };
    for (const Case& c : cases) {
        CBackupWriter w;
        // A span whose first sector lies outside the area plans nothing, so no file exists to
        // begin.
        w.PlanBackupFiles(c.h);
        if (c.sectors.empty()) {
            EXPECT_EQ(w.FileCount(), 0u);
            continue;
        }
        const uint8_t key[] = {1};
        ASSERT_TRUE(w.BeginBackupFile(0, 10 * 512, 1, key));
        ASSERT_TRUE(w.AddHistoryRanges(c.h));
        ASSERT_TRUE(w.FinishBackupFile(300 * 512));
        const CBackupPlannedFile& f = w.File(0);
        // With N = 0 there are three fixed ranges, and the history ranges sit between sector 0 and
        // the header copy at index 1 and the last sector.
        ASSERT_EQ(f.ranges.size(), 3 + c.sectors.size());
        uint64_t pos = RangeAt(f, 2).filePos;
        for (size_t i = 0; i < c.sectors.size(); ++i) {
            const RangeFields r = RangeAt(f, 2 + i);
            EXPECT_EQ(r.cardStart, uint64_t{c.sectors[i].first} * 512);
            EXPECT_EQ(r.cardEnd, uint64_t{c.sectors[i].second} * 512 + 511);
            EXPECT_EQ(r.length, uint64_t{c.sectors[i].second - c.sectors[i].first + 1} * 512);
            // Ranges from one span follow each other in the file: the wrap case puts 100–104
            // straight after the ten sectors 190–199.
            EXPECT_EQ(r.filePos, pos);
            pos += r.length;
            EXPECT_EQ(f.labels[2 + i].kind, BackupRangeKind::History);
        }
    }
}

TEST(BackupWriter, RefusesCallsThatDoNotMatchThePlan) {
    std::vector<BackupSegmentSpan> rec = {{50, 59, 1}};
    std::vector<BackupSegmentSpan> other = {{70, 79, 1}};
    {
        CBackupWriter w;
        w.PlanBackupFiles(std::span<const BackupSegmentSpan>(rec));
        const uint8_t two[] = {1, 2};
        // One planned file with two keys is refused; the following add fails because no file was
        // begun.
        EXPECT_FALSE(w.BeginBackupFile(1, 512, 1, two)); // one file, two keys
        EXPECT_FALSE(w.AddSegmentRanges(std::span<const BackupSegmentSpan>(rec))); // not begun
    }
    {
        CBackupWriter w;
        w.PlanBackupFiles(std::span<const BackupSegmentSpan>(rec));
        const uint8_t one[] = {1};
        ASSERT_TRUE(w.BeginBackupFile(1, 512, 1, one));
        // Finishing before the planned segment is added fails, yet the writer still accepts that
        // segment afterwards.
        EXPECT_FALSE(w.FinishBackupFile(9000 * 512)); // the planned range is missing
        ASSERT_TRUE(w.AddSegmentRanges(std::span<const BackupSegmentSpan>(rec)));
        // A segment that was never planned is refused even after the plan is met.
        EXPECT_FALSE(w.AddSegmentRanges(std::span<const BackupSegmentSpan>(other))); // beyond the plan
    }
    {
        CBackupWriter w;
        std::vector<BackupSegmentSpan> backwards = {{59, 50, 1}};
        w.PlanBackupFiles(std::span<const BackupSegmentSpan>(backwards));
        EXPECT_EQ(w.FileCount(), 0u); // an end before its start is not a segment
    }
}

// The header as stored, byte by byte.
TEST(BackupWriter, HeaderBytes) {
    backuptest::BackupFixture fx;
    fx.Lay();
    // Filling with 0xCC makes any header byte the writer skipped show up.
    std::vector<uint8_t> h(48, 0xCC);
    ASSERT_EQ(fx.writer.WriteBackupHeader(h, 0), 48u);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 12), "BDRBACKUP___");
    EXPECT_EQ(Get32(h, 12), 1u);
    // The backup time 2024-01-02 03:04:05 is stored as the year's last two digits followed by
    // month, day, hour, minute and second.
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + 16, h.begin() + 22),
              (std::vector<uint8_t>{24, 1, 2, 3, 4, 5}));
    EXPECT_EQ(h[22], fx.keyIndex);
    EXPECT_EQ(h[23], 0);
    const CBackupPlannedFile& f = fx.writer.File(0);
    // Offsets 24, 32 and 40 hold 64-bit values: the range count, the file length and zero.
    EXPECT_EQ(Get64(h, 24), f.rangeCount);
    EXPECT_EQ(Get64(h, 32), f.fileLength);
    EXPECT_EQ(Get64(h, 40), 0u);
    std::vector<uint8_t> small(47);
    // A 47-byte buffer and a second argument of 1 both make WriteBackupHeader return 0.
    EXPECT_EQ(fx.writer.WriteBackupHeader(small, 0), 0u);
    EXPECT_EQ(fx.writer.WriteBackupHeader(h, 1), 0u);
}

// The map as stored: 32 bytes per range, file position in 7 bytes and the file index in the 8th.
TEST(BackupWriter, MapBytes) {
    backuptest::BackupFixture fx;
    fx.Lay();
    const CBackupPlannedFile& f = fx.writer.File(0);
    std::vector<uint8_t> buf(48 + 32 * f.ranges.size(), 0xCC);
    // The map is written after the 48-byte header, and the return value equals the buffer size, 48
    // + 32 × ranges.
    ASSERT_EQ(fx.writer.WriteBackupMap(buf, 48, 0), buf.size());
    for (size_t i = 0; i < f.ranges.size(); ++i) {
        const size_t o = 48 + 32 * i;
        const RangeFields r = RangeAt(f, i);
        EXPECT_EQ(Get64(buf, o), r.cardStart);
        EXPECT_EQ(Get64(buf, o + 8), r.cardEnd);
        // The mask keeps the low seven bytes, the file position; the eighth, at o + 23, is the
        // file index, 0 for a single file.
        EXPECT_EQ(Get64(buf, o + 16) & 0x00FFFFFFFFFFFFFFull, r.filePos);
        EXPECT_EQ(buf[o + 23], 0);
        EXPECT_EQ(Get64(buf, o + 24), r.length);
    }
    std::vector<uint8_t> shortBuf(buf.size() - 1);
    EXPECT_EQ(fx.writer.WriteBackupMap(shortBuf, 48, 0), 0u);
}

TEST(BackupWriter, FilePathOfAFileOfTheSet) {
    // File 0 keeps the given name; any other index is added as "_k" before the extension.
    EXPECT_EQ(BackupFilePath("/backup/20240101_120000.bak", 2), "/backup/20240101_120000_2.bak");
    EXPECT_EQ(BackupFilePath("/backup/20240101_120000.bak", 0), "/backup/20240101_120000.bak");
    EXPECT_EQ(BackupFilePath("/b/VOV.bak", 12), "/b/VOV_12.bak");
    EXPECT_EQ(DefaultBackupFilePath("/b", 0), "/b/VOV.bak");
    EXPECT_EQ(DefaultBackupFilePath("/b", 3), "/b/VOV_3.bak");
}

} // namespace
} // namespace corvid
