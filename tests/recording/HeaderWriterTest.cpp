/*
 * Tests WriteHeader and IsSameCardState on a card image copied into a SparseBlockDevice, which
 * logs every written sector number and can force a status for chosen sectors. The Loaded fixture
 * builds a card with N parameter records and loads it, so each test starts from a state read from
 * the card. writes is cleared just before the call under test, so only that call's writes are
 * counted. The tests check the write order, that sectors are rebuilt from zero, and when a write
 * error stops or continues the sequence. They also check that a closed device or unloaded state is
 * refused.
 */
#include <gtest/gtest.h>

#include "card/CardDevice.h"
#include "recording/HeaderChecksum.h"
#include "recording/HeaderChoices.h"
#include "recording/HeaderLoader.h"
#include "recording/HeaderWriter.h"
#include "recording/CardImageBuilder.h"

namespace corvid {
namespace {

using namespace testcard;

struct Loaded {
    CardImage card;
    std::shared_ptr<SparseBlockDevice> sparse;
    CCardDevice dev;
    CardHeaderState st;

    // n sets card.N, the number of parameter records; the default of one gives a header plus one
    // record at each end.
    explicit Loaded(uint8_t n = 1) {
        card.N = n;
        card.Build();
        sparse = SparseFrom(card);
        dev.isDrive = true;
        EXPECT_TRUE(dev.OpenDevice(sparse));
        EXPECT_EQ(LoadHeader(dev, st), 0) << HeaderLoadErrorText(st);
    }
};

TEST(WriteHeader, WritesCopyOneToBothEndsInOrder) {
    Loaded c;
    // Change settings so the written bytes differ from what was loaded.
    ApplyChoices(c.st.header1.settings, 2 | (7u << 4) | (3u << 8), 0x5552);
    ApplyChoices(c.st.params1[0], 2 | (7u << 4) | (3u << 8), 0);
    BumpGeneration(c.st.header1);
    c.sparse->writes.clear();
    ASSERT_EQ(WriteHeader(c.dev, c.st), kWriteOk);
    // Both header copies are written first, then the parameter record next to each copy.
    const std::vector<uint64_t> expected = {c.card.S, c.card.L(), c.card.S + 1, c.card.L() - 1};
    EXPECT_EQ(c.sparse->writes, expected);

    // The sectors are built from zero: reserved bytes are 0 now, fields as in memory.
    const Bytes h = c.sparse->GetSector(c.card.S);
    const Bytes p = c.sparse->GetSector(c.card.S + 1);
    for (auto [o, n] : kHeaderGaps)
        for (size_t i = o; i < o + n; ++i) EXPECT_EQ(h[i], 0) << "header gap byte " << i;
    for (size_t i = 0; i < kSector; ++i) {
        if (!InParamsField(i)) {
            EXPECT_EQ(p[i], 0) << "params reserved byte " << i;
        }
    }
    // The mirror sectors are byte-identical to the first copies.
    EXPECT_EQ(h, c.sparse->GetSector(c.card.L()));
    EXPECT_EQ(p, c.sparse->GetSector(c.card.L() - 1));
    EXPECT_EQ(Get16(p, 37), 12);
    EXPECT_EQ(h[0], 6);
    // The stored checksum is 2 × (header sum + parameter sum), by the card's own bytes.
    EXPECT_EQ(Get16(h, 18), uint16_t(2 * (HeaderSum(h) + ParamsSum(p))));

    // And the written card loads again with the new values.
    CardHeaderState again;
    // The reload's header2 and params2 come from the mirror end, which shows the new values
    // reached both copies.
    ASSERT_EQ(LoadHeader(c.dev, again), 0) << HeaderLoadErrorText(again);
    EXPECT_EQ(again.header2.generation.Get(), 6);
    EXPECT_EQ(again.params2[0].contRate.Get(), 12);
    EXPECT_EQ(again.header1.settings.preFrames.Get(), 18);
}

TEST(WriteHeader, NoParameterRecords) {
    Loaded c(0);
    c.sparse->writes.clear();
    ASSERT_EQ(WriteHeader(c.dev, c.st), kWriteOk);
    const std::vector<uint64_t> expected = {c.card.S, c.card.L()};
    EXPECT_EQ(c.sparse->writes, expected);
    CardHeaderState again;
    EXPECT_EQ(LoadHeader(c.dev, again), 0) << HeaderLoadErrorText(again);
}

TEST(WriteHeader, StopRules) {
    struct Case {
        const char* name;
        int failAt;      // index in the write order S, L, S+1, L-1
        IoStatus status;
        uint8_t result;
        size_t writes;   // writes attempted
    };
    // WriteProtected stops at the sector that reported it, so failAt + 1 writes are attempted.
    // Failed lets the remaining writes go on and is reported at the end, so all four are tried.
    const Case cases[] = {
        {"write-protected at S stops at once", 0, IoStatus::WriteProtected, kWriteProtected, 1},
        {"write-protected at S+1 stops there", 2, IoStatus::WriteProtected, kWriteProtected, 3},
        {"a failed write at S goes on", 0, IoStatus::Failed, kWriteFailed, 4},
        {"a failed write at L-1 is reported", 3, IoStatus::Failed, kWriteFailed, 4},
    };
    for (const Case& k : cases) {
        Loaded c;
        const uint64_t order[] = {c.card.S, c.card.L(), c.card.S + 1, c.card.L() - 1};
        // forcedResults is keyed by sector number, so only that one write gets the forced status.
        c.sparse->forcedResults[order[k.failAt]] = k.status;
        c.sparse->writes.clear();
        EXPECT_EQ(WriteHeader(c.dev, c.st), k.result) << k.name;
        EXPECT_EQ(c.sparse->writes.size(), k.writes) << k.name;
    }
}

TEST(WriteHeader, ClosedDeviceAndUnloadedState) {
    Loaded c;
    CCardDevice closed;
    // A device that was never opened gives kWriteNotOpen.
    EXPECT_EQ(WriteHeader(closed, c.st), kWriteNotOpen);

    // A state that was never loaded must not write over the partition table.
    CardHeaderState empty;
    c.sparse->writes.clear();
    EXPECT_EQ(WriteHeader(c.dev, empty), kWriteFailed);
    // Nor a header that claims more parameter records than memory holds.
    c.st.params1.clear();
    EXPECT_EQ(WriteHeader(c.dev, c.st), kWriteFailed);
    // writes is checked only after both refused calls, so neither may have written any sector.
    EXPECT_TRUE(c.sparse->writes.empty());
}

TEST(WriteHeader, WriteProtectedMemoryCard) {
    CardImage card;
    card.Build();
    CCardDevice dev;
    // Device(false) gives a non-writable image: loading works, but the write reports
    // kWriteProtected.
    ASSERT_TRUE(dev.OpenDevice(card.Device(false)));
    CardHeaderState st;
    ASSERT_EQ(LoadHeader(dev, st), 0);
    EXPECT_EQ(WriteHeader(dev, st), kWriteProtected);
}

TEST(IsSameCardState, ComparesGenerationAndMarksOnTheCard) {
    Loaded c;
    const CCardHeader& h = c.st.header1;
    // The arguments are the generation and the continuous, event and history marks. The loaded
    // card holds 5, 7, 8, 9, and changing any one of them gives false.
    EXPECT_TRUE(IsSameCardState(c.dev, c.st, 5, 7, 8, 9));
    EXPECT_FALSE(IsSameCardState(c.dev, c.st, 6, 7, 8, 9));
    EXPECT_FALSE(IsSameCardState(c.dev, c.st, 5, 7, 8, 10));

    CardHeaderState changed = c.st;
    BumpGeneration(changed.header1);
    ASSERT_EQ(WriteHeader(c.dev, changed), kWriteOk);
    // h refers to c.st, which still holds the old values 5, 7, 8, 9. Only the copy was bumped and
    // written, so the card now disagrees with them.
    EXPECT_FALSE(IsSameCardState(c.dev, c.st, h.generation.Get(), h.contMark.Get(), h.eventMark.Get(),
                                 h.histMark.Get()));
    // The card now holds 6, 8, 9, 10: BumpGeneration advanced the generation and every mark by
    // one.
    EXPECT_TRUE(IsSameCardState(c.dev, c.st, 6, 8, 9, 10));

    CardHeaderState backup = c.st;
    backup.isCard = 0;
    // With isCard 0 the call returns true even for all-zero values.
    EXPECT_TRUE(IsSameCardState(c.dev, backup, 0, 0, 0, 0));
    CCardDevice closed;
    EXPECT_FALSE(IsSameCardState(closed, c.st, 6, 8, 9, 10));
}

} // namespace
} // namespace corvid
