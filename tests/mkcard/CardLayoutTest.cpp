// The card image's partition table, file system partition and header records,
// checked with independent tools (sfdisk, fsck.fat) and the test's own reading
// of the header layout.
#include "CardImage.h"

#include <gtest/gtest.h>

#include <regex>

using namespace mkcardtest;

namespace {

// Header bytes that the checksum does not cover: the checksum and the reserved gaps.
bool HeaderGap(size_t i)
{
    return (i >= 18 && i <= 19) || (i >= 23 && i <= 31) || (i >= 39 && i <= 40) || i == 68 || i == 83 ||
           (i >= 90 && i <= 101) || (i >= 148 && i <= 150) || (i >= 158 && i <= 188) || (i >= 191 && i <= 445) ||
           (i >= 509 && i <= 510);
}
bool ParamField(size_t i)
{
    return (i >= 20 && i <= 22) || (i >= 32 && i <= 38) || (i >= 41 && i <= 56) || i == 79 || i == 82 ||
           (i >= 140 && i <= 142);
}
uint32_t HeaderSum(const Sector& h)
{
    uint32_t s = 0;
    for (size_t i = 0; i < 512; ++i)
        if (!HeaderGap(i))
            s += h[i];
    return s;
}
uint32_t ParamSum(const Sector& p)
{
    uint32_t s = 0;
    for (size_t i = 0; i < 512; ++i)
        if (ParamField(i))
            s += p[i];
    return s;
}

// The header check a reader makes: both copies and all parameter records, summed, against copy 1's checksum.
bool ChecksumHolds(const Image& img)
{
    const Partition2 p = ReadPartition2(img);
    const Sector h1 = img.Read(p.start), h2 = img.Read(p.last);
    uint32_t sum = HeaderSum(h1) + HeaderSum(h2);
    for (uint32_t i = 0; i < h1[20]; ++i)
        sum += ParamSum(img.Read(p.start + 1 + i)) + ParamSum(img.Read(p.last - 1 - i));
    return (sum & 0xFFFF) == U16(h1.data(), 18);
}

}  // namespace

TEST(CardLayout, PartitionTableMatchesTheRecordersLayout)
{
    TempDir dir;
    ASSERT_EQ(BuildImage(dir, R"({"model": 30})", "card.img"), 0);
    std::string out;
    ASSERT_EQ(RunShell("sfdisk -d '" + (dir / "card.img").string() + "'", &out), 0) << out;
    std::smatch m1, m2;
    ASSERT_TRUE(std::regex_search(out, m1, std::regex(R"(img1 : start=\s*(\d+), size=\s*(\d+), type=6)"))) << out;
    ASSERT_TRUE(std::regex_search(out, m2, std::regex(R"(img2 : start=\s*(\d+), size=\s*(\d+))"))) << out;
    EXPECT_EQ(m1[1], "63");
    EXPECT_EQ(m1[2], "931707");   // sectors 63 .. 931,769
    EXPECT_EQ(m2[1], "931770");
    EXPECT_EQ(m2[2], "14570955"); // 907 whole cylinders of 255 × 63 sectors
    EXPECT_EQ(std::filesystem::file_size(dir / "card.img"), 15523840ull * 512);

    Image img(dir / "card.img");
    const Sector mbr = img.Read(0);
    EXPECT_EQ(mbr[446 + 1], 1u);     // partition 1 starts one track in, at head 1
    EXPECT_EQ(mbr[446 + 5], 254u);   // end head H − 1
    EXPECT_EQ(mbr[462 + 3], 58u);    // partition 2's first cylinder
    EXPECT_EQ(mbr[462 + 6], 63u | 0xC0u);   // last cylinder 964 = 0x3C4: bits 8-9 in the sector byte
    EXPECT_EQ(mbr[462 + 7], 0xC4u);
}

TEST(CardLayout, FileSystemPartitionPassesFsck)
{
    TempDir dir;
    ASSERT_EQ(BuildImage(dir, R"({"model": 20})", "card.img"), 0);
    // Partition 1 beyond its first 324 sectors (boot sector, FAT, root directory) is never written,
    // so a copy of those sectors at the partition's full size is the partition.
    const std::string part = (dir / "p1.img").string();
    ASSERT_EQ(RunShell("dd if='" + (dir / "card.img").string() + "' of='" + part +
                  "' bs=512 skip=63 count=324 status=none && truncate -s " + std::to_string(931707ull * 512) + " '" +
                  part + "'"),
              0);
    std::string out;
    EXPECT_EQ(RunShell("fsck.fat -n '" + part + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(RunShell("mdir -i '" + part + "' :: 2>&1", &out), 0);
    EXPECT_NE(out.find("RERUVOZA1"), std::string::npos) << out;

    Image img(dir / "card.img");
    const Sector boot = img.Read(63);
    EXPECT_EQ(boot[13], 16u);
    EXPECT_EQ(U16(boot.data(), 22), 228u);
    EXPECT_EQ(U32(boot.data(), 32), 931707u);
    EXPECT_EQ(img.Read(64)[0], 0xF8u);
}

TEST(CardLayout, HeaderCopiesParameterRecordsAndChecksum)
{
    struct Case {
        int paramCount;
        uint32_t contStart, contEnd, eventStart, eventEnd, histStart, histEnd;
    };
    // Areas of a fresh format of the 8 GB card: 12 hours of history, 71 % of the rest continuous.
    const Case cases[] = {
        {0, 931771, 10976261, 10976262, 15459523, 15459524, 15502723},
        {1, 931772, 10976259, 10976260, 15459522, 15459523, 15502722},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paramCount);
        TempDir dir;
        ASSERT_EQ(BuildImage(dir,
                             R"({"model": 30, "cardId": "カード１", "generation": 7, "marks": {"continuous": 3, "event": 4, "history": 5},
                                 "paramCount": )" + std::to_string(c.paramCount) + "}",
                             "card.img"),
                  0);
        Image img(dir / "card.img");
        const Partition2 p = ReadPartition2(img);
        const Sector h1 = img.Read(p.start), h2 = img.Read(p.last);
        EXPECT_EQ(h1, h2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h1.data()) + 1), "KV_FORMAT_1.01__");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h1.data()) + 492), "KV_FORMAT_1.01__");
        EXPECT_EQ(h1[20], c.paramCount);
        EXPECT_EQ(h1[0], 7u);
        EXPECT_EQ(h1[511], 7u);
        EXPECT_EQ(U32(h1.data(), 476), 30u);
        EXPECT_EQ(U32(h1.data(), 480), 3u);
        EXPECT_EQ(U32(h1.data(), 484), 4u);
        EXPECT_EQ(U32(h1.data(), 488), 5u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h1.data()) + 102), "\x83\x4A\x81\x5B\x83\x68\x82\x50");
        // The second model's initial settings: 2560 × 1280, 30 per second, sound on, sensitivities 5.
        EXPECT_EQ(h1[33], 21u);
        EXPECT_EQ(U16(h1.data(), 37), 30u);
        EXPECT_EQ(h1[62], 3u);
        EXPECT_EQ(h1[63], 1u);
        EXPECT_EQ(h1[71], 3u);
        EXPECT_EQ(h1[189], 5u);
        const Areas a = ReadAreas(h1);
        EXPECT_EQ(a.contStart, c.contStart);
        EXPECT_EQ(a.contEnd, c.contEnd);
        EXPECT_EQ(a.eventStart, c.eventStart);
        EXPECT_EQ(a.eventEnd, c.eventEnd);
        EXPECT_EQ(a.histStart, c.histStart);
        EXPECT_EQ(a.histEnd, c.histEnd);
        EXPECT_EQ(a.histEnd, p.last - c.paramCount - 1);
        if (c.paramCount == 1) {
            const Sector p1 = img.Read(p.start + 1), p2 = img.Read(p.last - 1);
            EXPECT_EQ(p1, p2);
            EXPECT_EQ(p1[20], 1u);
            EXPECT_EQ(p1[33], 21u);
            EXPECT_EQ(U16(p1.data(), 47), 300u);
        }
        EXPECT_TRUE(ChecksumHolds(img));
    }
}

TEST(CardLayout, DamagedMirrorBreaksTheChecksumButAGapByteDoesNot)
{
    struct Case {
        const char* damage;
        bool holds;
    };
    const Case cases[] = {
        {R"({"target": "header2", "offset": 120, "xor": 1})", false},
        {R"({"target": "header2", "offset": 95, "xor": 1})", true},     // a gap inside the settings block
        {R"({"target": "param2", "offset": 33, "xor": 2})", false},
        {R"({"target": "header1", "offset": 300, "xor": 255})", true},   // a reserved gap
        {R"({"target": "header2", "offset": 18, "xor": 255})", true},    // copy 2's own checksum is not summed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir dir;
        ASSERT_EQ(BuildImage(dir, std::string(R"({"model": 20, "damage": [)") + c.damage + "]}", "card.img"), 0);
        Image img(dir / "card.img");
        EXPECT_EQ(ChecksumHolds(img), c.holds);
    }
}

TEST(CardLayout, ScenarioErrorsAreReported)
{
    TempDir dir;
    std::string out;
    EXPECT_NE(BuildImage(dir, R"({"model": 30, "colour": 1})", "a.img", &out), 0);
    EXPECT_NE(out.find("colour"), std::string::npos) << out;
    EXPECT_NE(BuildImage(dir, R"({"header": {"noSuchField": 1}})", "b.img", &out), 0);
    EXPECT_NE(BuildImage(dir, R"({"sectors": 900000})", "c.img", &out), 0);
    EXPECT_NE(BuildImage(dir, "{", "d.img", &out), 0);
}

TEST(CardLayout, CorvidInfoReadsEveryHeaderKind)
{
    const char* scenarios[] = {
        R"({"model": 30})",
        R"({"model": 20, "paramCount": 0})",
        R"({"model": 99, "generation": 3})",
    };
    for (const char* s : scenarios) {
        SCOPED_TRACE(s);
        TempDir dir;
        ASSERT_EQ(BuildImage(dir, s, "card.img"), 0);
        std::string out;
        int rc = RunShell(std::string("'") + CORVID_CLI + "' info '" + (dir / "card.img").string() + "' --json 2>&1", &out);
        if (out.find("not available yet") != std::string::npos)
            GTEST_SKIP() << "corvid info is not built yet";
        EXPECT_EQ(rc, 0) << out;
    }
}
