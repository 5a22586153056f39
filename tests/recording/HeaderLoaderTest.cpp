/*
 * Tests LoadHeader and LoadHeaderFixed against synthetic card images. A freshly built card must
 * load both header copies and their parameter records, with the expected field values and computed
 * sums. Each damaged variant in a table must fail with a specific error code and, where the case
 * gives them, a partition number and message. StandardCard builds a sparse device with the header
 * at kStandardHeaderSector and its mirror placed just past the last used area. This lets
 * LoadHeaderFixed be checked against the full loader on the same layout.
 */
#include <gtest/gtest.h>

#include "card/CardDevice.h"
#include "recording/CardAreas.h"
#include "recording/CardHeaderState.h"
#include "recording/HeaderLoader.h"
#include "recording/CardImageBuilder.h"

namespace corvid {
namespace {

using namespace testcard;

// Opens a CCardDevice over the image as a drive and returns LoadHeader's code: 0 on success, 1 on
// failure in these tests. A failed open is recorded as a test failure, but the load still runs, so
// its error shows as well.
uint8_t Load(const CardImage& card, CardHeaderState& st, bool writable = true) {
    CCardDevice dev;
    dev.isDrive = true;
    EXPECT_TRUE(dev.OpenDevice(card.Device(writable)));
    return LoadHeader(dev, st);
}

TEST(LoadHeader, LoadsBothCopiesAndParameterRecords) {
    CardImage card;
    card.Build();
    CardHeaderState st;
    // The error text is streamed only when the assertion fails, so a failing run shows why the
    // load was refused.
    ASSERT_EQ(Load(card, st), 0) << HeaderLoadErrorText(st);
    EXPECT_EQ(st.loadError, HeaderLoadError::None);
    EXPECT_EQ(HeaderLoadErrorText(st), "");
    EXPECT_EQ(st.partitionCount, 2);
    // The first copy sits at the partition start S and the mirror at L(), the other end of the
    // same partition.
    EXPECT_EQ(st.firstHeaderSector, card.S);
    EXPECT_EQ(st.lastHeaderSector, card.L());
    EXPECT_EQ(st.paramCount, 1);
    ASSERT_EQ(st.params1.size(), 1u);
    ASSERT_EQ(st.params2.size(), 1u);
    EXPECT_EQ(st.params1[0].contBitrate.Get(), 15000);
    EXPECT_EQ(st.params2[0].postFrames.Get(), 300);

    const Bytes h = card.GetSector(card.S);
    EXPECT_EQ(st.header1.formatMagic.GetText(), "KV_FORMAT_1.01__");
    EXPECT_EQ(st.header2.formatMagic2.GetText(), "KV_FORMAT_1.01__");
    EXPECT_EQ(st.header1.generation.Get(), 5);
    EXPECT_EQ(st.header1.modelCode.Get(), 30u);
    EXPECT_EQ(st.header1.histEnd.Get(), card.L() - 2);
    EXPECT_EQ(st.header1.settings.cardId.GetText(), "CARD-0001");
    EXPECT_EQ(st.header1.settings.text126.GetText(), "ABCDEFGHIJ");
    EXPECT_EQ(st.header1.contMark.Get(), 7u);
    EXPECT_EQ(st.header1.histMark.Get(), 9u);
    // The loader's computed sum equals HeaderSum over the raw sector, so both sum exactly the same
    // bytes.
    EXPECT_EQ(st.header1.computedChecksum, HeaderSum(h));
    EXPECT_EQ(st.params1[0].computedChecksum, ParamsSum(card.GetSector(card.S + 1)));
    // historyClass comes from the loaded area sizes: here a tiny area, class 0.
    EXPECT_EQ(st.header1.historyClass, HistoryClass(st.header1));
}

// Offset 18 of the header sector holds the stored sum, kept to 16 bits. For example, a single-copy
// sum of 30000 is stored as 60000, and 40000 becomes 80000 mod 65536 = 14464.
TEST(LoadHeader, StoredChecksumIsTwiceTheSingleCopySum) {
    CardImage card;
    card.Build();
    const Bytes h = card.GetSector(card.S);
    const unsigned single = HeaderSum(h) + ParamsSum(card.GetSector(card.S + 1));
    ASSERT_EQ(Get16(h, 18), uint16_t(2 * single));

    // A card that stores only the single-copy sum does not verify.
    Bytes once = h;
    // Both copies get the same altered sector, so the mismatch cannot come from the copies
    // disagreeing.
    Put16(once, 18, uint16_t(single));
    card.PutSector(card.S, once);
    card.PutSector(card.L(), once);
    CardHeaderState st;
    EXPECT_EQ(Load(card, st), 1);
    EXPECT_EQ(st.loadError, HeaderLoadError::ChecksumMismatch);
    EXPECT_EQ(HeaderLoadErrorText(st), "card header checksum mismatch");
}

TEST(LoadHeader, ReservedBytesDoNotTakePartInTheChecksum) {
    CardImage card;
    card.Build();
    CardHeaderState before;
    ASSERT_EQ(Load(card, before), 0);

    // XOR with 0x5A changes the last byte of every reserved gap in both header copies, and chosen
    // offsets in both parameter sectors. Equal computed sums before and after show that none of
    // those bytes is summed.
    for (uint32_t sector : {card.S, card.L()})
        for (auto [off, n] : kHeaderGaps) card.Sector(sector)[off + n - 1] ^= 0x5A;
    for (uint32_t sector : {card.S + 1, card.L() - 1})
        for (size_t off : {0u, 19u, 23u, 60u, 100u, 300u, 511u}) card.Sector(sector)[off] ^= 0x5A;

    CardHeaderState after;
    ASSERT_EQ(Load(card, after), 0) << HeaderLoadErrorText(after);
    EXPECT_EQ(after.header1.computedChecksum, before.header1.computedChecksum);
    EXPECT_EQ(after.header2.computedChecksum, before.header2.computedChecksum);
    EXPECT_EQ(after.params1[0].computedChecksum, before.params1[0].computedChecksum);
    EXPECT_EQ(after.params2[0].computedChecksum, before.params2[0].computedChecksum);
}

TEST(LoadHeader, NoParameterRecords) {
    CardImage card;
    // With N = 0 the image has no parameter records, and the stored sum is simply twice the header
    // sum.
    card.N = 0;
    card.Build();
    // Sectors right after S and before L hold garbage: they must not be read.
    for (uint32_t s : {card.S + 1, card.L() - 1}) std::fill_n(card.Sector(s), kSector, uint8_t(0x99));
    const Bytes h = card.GetSector(card.S);
    ASSERT_EQ(Get16(h, 18), uint16_t(2 * HeaderSum(h)));
    CardHeaderState st;
    ASSERT_EQ(Load(card, st), 0) << HeaderLoadErrorText(st);
    EXPECT_EQ(st.paramCount, 0);
    EXPECT_TRUE(st.params1.empty());
    EXPECT_TRUE(st.params2.empty());
}

// One damaged-card scenario: mutate is applied to a freshly built card, and the expected error,
// partition and message are then checked.
struct FailCase {
    const char* name;
    void (*mutate)(CardImage&);
    HeaderLoadError error;
    int partition;
    const char* text;
};

// Each message is given once, and nullptr elsewhere. The empty-first-entry case shows that the
// entries after an empty one are not counted, even though two valid partitions follow it.
const FailCase kFailCases[] = {
    {"byte of copy 2 changed", [](CardImage& c) { c.Sector(c.L())[62] ^= 1; },
     HeaderLoadError::ChecksumMismatch, 0, "card header checksum mismatch"},
    {"byte of copy 1 changed", [](CardImage& c) { c.Sector(c.S)[480] ^= 1; },
     HeaderLoadError::ChecksumMismatch, 0, nullptr},
    {"parameter record of copy 2 changed", [](CardImage& c) { c.Sector(c.L() - 1)[37] ^= 1; },
     HeaderLoadError::ChecksumMismatch, 0, nullptr},
    {"garbage partition table",
     [](CardImage& c) { for (size_t i = 0; i < kSector; ++i) c.Sector(0)[i] = uint8_t(i * 31 + 7); },
     HeaderLoadError::InvalidMbr, 0, "no valid partition table"},
    {"partition table is a FAT boot sector", [](CardImage& c) { std::memcpy(c.Sector(0) + 82, "FAT", 3); },
     HeaderLoadError::InvalidMbr, 0, nullptr},
    {"one partition", [](CardImage& c) { c.PutSector(0, MakeMbr({{63, 100}})); },
     HeaderLoadError::TooFewPartitions, 0, "fewer than two partitions"},
    {"empty first entry hides the others",
     [](CardImage& c) { c.PutSector(0, MakeMbr({{0, 0}, {63, 100}, {c.S, c.count}})); },
     HeaderLoadError::TooFewPartitions, 0, nullptr},
    {"garbage FAT boot sector",
     [](CardImage& c) { for (size_t i = 0; i < kSector; ++i) c.Sector(63)[i] = uint8_t(i * 5 + 1); },
     HeaderLoadError::NotBootSector, 1, "partition 1 is not a boot sector"},
    {"header copy 1 is garbage", [](CardImage& c) { std::fill_n(c.Sector(c.S), kSector, uint8_t(0x42)); },
     HeaderLoadError::NotBootSector, 2, "partition 2 is not a boot sector"},
    {"third partition is not a boot sector",
     [](CardImage& c) { c.PutSector(0, MakeMbr({{63, 100}, {c.S, c.count}, {170, 10}})); },
     HeaderLoadError::NotBootSector, 3, nullptr},
    {"partition 2 starts beyond the disk",
     [](CardImage& c) { c.PutSector(0, MakeMbr({{63, 100}, {c.totalSectors + 5, 1000}})); },
     HeaderLoadError::PartitionUnreadable, 2, "cannot read the first sector of partition 2"},
    {"partition 2 ends beyond the disk",
     [](CardImage& c) { c.PutSector(0, MakeMbr({{63, 100}, {c.S, c.totalSectors}})); },
     HeaderLoadError::PartitionOutOfRange, 2, "the recorder partition lies outside the medium"},
    {"partition 2 size wraps the sector numbers",
     [](CardImage& c) { c.PutSector(0, MakeMbr({{63, 100}, {c.S, 0xFFFFFFFFu}})); },
     HeaderLoadError::PartitionOutOfRange, 2, nullptr},
    {"truncated image (mirror missing)", [](CardImage& c) { c.bytes.resize(size_t(c.S + 10) * kSector); },
     HeaderLoadError::PartitionOutOfRange, 2, nullptr},
    {"truncated image (half a partition table)", [](CardImage& c) { c.bytes.resize(300); },
     HeaderLoadError::MbrUnreadable, 0, "cannot read the partition table"},
    {"paramCount above 1",
     [](CardImage& c) {
         Bytes h = c.GetSector(c.S);
         // Byte 20 is set to 200. Sealing with no records recomputes the stored sum, so the load
         // passes the checksum and fails on the record count instead.
         h[20] = 200;
         Seal(h, {});
         c.PutSector(c.S, h);
         // Both copies are replaced, so the mirror cannot stand in for the first copy.
         c.PutSector(c.L(), h);
     },
     HeaderLoadError::TooManyParamRecords, 0, "unsupported parameter record count"},
};

TEST(LoadHeader, RejectsDamagedCards) {
    for (const FailCase& fc : kFailCases) {
        CardImage card;
        card.Build();
        fc.mutate(card);
        CardHeaderState st;
        EXPECT_EQ(Load(card, st), 1) << fc.name;
        EXPECT_EQ(st.loadError, fc.error) << fc.name;
        // A partition of 0 means the case does not fix errorPartition, so it is not compared.
        if (fc.partition) {
            EXPECT_EQ(st.errorPartition, fc.partition) << fc.name;
        }
        if (fc.text) {
            EXPECT_EQ(HeaderLoadErrorText(st), fc.text) << fc.name;
        }
    }
}

TEST(LoadHeader, DeviceNotOpen) {
    CCardDevice dev;
    CardHeaderState st;
    // A device that was never opened is reported as NotOpen.
    EXPECT_EQ(LoadHeader(dev, st), 1);
    EXPECT_EQ(st.loadError, HeaderLoadError::NotOpen);
}

// A card laid out as the recorder prepares it: header at 931770.
std::shared_ptr<SparseBlockDevice> StandardCard(uint8_t n, uint32_t histEnd, uint32_t eventEnd,
                                                uint32_t contEnd, uint64_t sectors) {
    // The sparse device holds the whole medium, but only the sectors written here carry data.
    auto dev = std::make_shared<SparseBlockDevice>(sectors);
    const uint32_t S = kStandardHeaderSector;
    HeaderValues v;
    v.paramCount = n;
    // The continuous area starts right after the header and its n parameter records. The event
    // area, when eventEnd is nonzero, follows the continuous area directly.
    v.contStart = S + n + 1; v.contEnd = contEnd;
    v.eventStart = eventEnd ? contEnd + 1 : 0; v.eventEnd = eventEnd;
    // A zero end marks an absent area. History, when present, is given the 1000 sectors below its
    // end.
    v.histStart = histEnd ? histEnd - 1000 : 0; v.histEnd = histEnd;
    // The mirror follows the last present area, checked in the order history, event, continuous.
    // For example, n = 1 and histEnd 2,000,000 give L = 2,000,002.
    const uint32_t last = histEnd ? histEnd : eventEnd ? eventEnd : contEnd;
    const uint32_t L = last + n + 1;
    // Partition 2 spans S through L inclusive, hence the size L − S + 1.
    dev->PutSector(0, MakeMbr({{63, 931707}, {S, L - S + 1}}));
    dev->PutSector(63, MakeFat16Boot());
    Bytes h = MakeHeader(v);
    std::vector<Bytes> params(n, MakeParams());
    Seal(h, params);
    dev->PutSector(S, h);
    dev->PutSector(L, h);
    // Record i is written at S+1+i and mirrored at L−1−i, so the two sets grow toward each other
    // from the two header copies.
    for (uint8_t i = 0; i < n; ++i) {
        dev->PutSector(S + 1 + i, params[i]);
        dev->PutSector(L - 1 - i, params[i]);
    }
    return dev;
}

TEST(LoadHeaderFixed, TakesTheMirrorPositionFromTheLastArea) {
    struct Case {
        uint8_t n;
        uint32_t histEnd, eventEnd, contEnd;
        uint32_t expectL;
    };
    // expectL is the end of the last present area plus n + 1. With no history and eventEnd
    // 1,500,000 at n = 1, that gives 1,500,002.
    const Case cases[] = {
        {1, 2'000'000, 1'500'000, 1'200'000, 2'000'002},
        {0, 2'000'000, 1'500'000, 1'200'000, 2'000'001},
        {1, 0, 1'500'000, 1'200'000, 1'500'002},
        {1, 0, 0, 1'200'000, 1'200'002},
    };
    for (const Case& c : cases) {
        CCardDevice dev;
        dev.isDrive = true;
        // 2,100,000 sectors hold every expected mirror position in the table.
        ASSERT_TRUE(dev.OpenDevice(StandardCard(c.n, c.histEnd, c.eventEnd, c.contEnd, 2'100'000)));
        CardHeaderState st;
        ASSERT_EQ(LoadHeaderFixed(dev, st), 0) << HeaderLoadErrorText(st);
        EXPECT_EQ(st.firstHeaderSector, kStandardHeaderSector);
        EXPECT_EQ(st.lastHeaderSector, c.expectL);
        EXPECT_EQ(st.params1.size(), c.n);
        // The full load agrees on the same card.
        CardHeaderState full;
        ASSERT_EQ(LoadHeader(dev, full), 0) << HeaderLoadErrorText(full);
        EXPECT_EQ(full.lastHeaderSector, c.expectL);
    }
}

TEST(LoadHeaderFixed, MirrorBeyondTheMediumFails) {
    CCardDevice dev;
    // The mirror would sit at 2,000,002, but the medium has only 1,900,000 sectors.
    ASSERT_TRUE(dev.OpenDevice(StandardCard(1, 2'000'000, 1'500'000, 1'200'000, 1'900'000)));
    CardHeaderState st;
    EXPECT_EQ(LoadHeaderFixed(dev, st), 1);
    EXPECT_EQ(st.loadError, HeaderLoadError::PartitionOutOfRange);
}

TEST(LoadHeaderFixed, NeedsOnlyAValidPartitionTable) {
    auto sparse = StandardCard(1, 2'000'000, 1'500'000, 1'200'000, 2'100'000);
    // LoadHeaderFixed succeeds with a one-partition table and a zeroed boot sector. LoadHeader on
    // the same device then fails, because it checks both.
    sparse->PutSector(0, MakeMbr({{63, 931707}})); // one partition is enough here
    sparse->PutSector(63, Bytes(kSector, 0));       // and its boot sector is not looked at
    CCardDevice dev;
    ASSERT_TRUE(dev.OpenDevice(sparse));
    CardHeaderState st;
    EXPECT_EQ(LoadHeaderFixed(dev, st), 0) << HeaderLoadErrorText(st);
    EXPECT_EQ(LoadHeader(dev, st), 1);
    // Zeroing sector 0 leaves no valid table, which even the fixed load refuses.
    sparse->PutSector(0, Bytes(kSector, 0));
    EXPECT_EQ(LoadHeaderFixed(dev, st), 1);
    EXPECT_EQ(st.loadError, HeaderLoadError::InvalidMbr);
}

} // namespace
} // namespace corvid
