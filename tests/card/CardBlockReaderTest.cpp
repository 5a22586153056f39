/*
 * Tests the three-slot block cache of CCardBlockReader over an in-memory medium built by
 * PatternDevice. Each test loads or prefetches blocks into slots, then overwrites the medium with
 * ChangeMedium so that a later read shows where it came from: pattern bytes mean a slot served it,
 * and (sector | 0x80) bytes mean the medium did. Prefetches are waited for with WaitForPrefetches
 * before slots are inspected or the medium is changed, so no prefetch can pick up the changed
 * bytes. The checks cover slot movement and direction, range rules for multi-sector reads, backup
 * displacement and scrambling, copying, a custom device opener and concurrent use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "card/CardBlockReader.h"
#include "card/ScrambleTable.h"
#include "CardTestUtil.h"

namespace corvid {
namespace {

using test::PatternByte;
using test::PatternDevice;

// Sector n of the changed medium holds byte value (n | 0x80) everywhere, so a read
// shows whether it came from a slot (filled before the change) or from the medium.
void ChangeMedium(MemoryBlockDevice& mem) {
    // Writes the shared byte store in place, so the reader, which opened the same shared device,
    // sees the change without reopening; e.g. byte 1030 lies in sector 2 and becomes 0x82.
    auto& b = mem.Bytes();
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i / 512) | 0x80);
}

// Looks only at byte 3, XORed with the key when the slot holds data read through a backup window;
// e.g. for sector 7 that byte is PatternByte(3587) = 0x71, against 0x87 on the changed medium.
bool FromMemory(const std::vector<uint8_t>& buf, uint64_t sector, uint8_t key = 0) {
    return buf[3] == (PatternByte(sector * 512 + 3) ^ key);
}
// True when byte 3 carries the ChangeMedium value, that is, when the read reached the medium after
// the change.
bool FromMedium(const std::vector<uint8_t>& buf, uint64_t sector) {
    return buf[3] == static_cast<uint8_t>(sector | 0x80);
}

// Each test gets a fresh 64-sector patterned medium opened by reader_; the open is asserted, so a
// failed open stops the test before any slot work.
class BlockReader : public testing::Test {
protected:
    void SetUp() override {
        mem_ = PatternDevice(64);
        ASSERT_TRUE(reader_.OpenDevice(mem_));
    }
    // A failed read is recorded as a non-fatal failure, and the buffer is still returned to the
    // caller.
    std::vector<uint8_t> Read(uint64_t sector) {
        std::vector<uint8_t> buf(512);
        EXPECT_TRUE(reader_.ReadSector(buf, sector));
        return buf;
    }
    std::shared_ptr<MemoryBlockDevice> mem_;
    CCardBlockReader reader_;
};

TEST_F(BlockReader, NextSlotServesFromMemoryAndMoveMakesItCurrent) {
    ASSERT_TRUE(reader_.LoadBlock(5, 0, 8));    // slot 1: sectors 0..7
    reader_.PrefetchBlock(6, 8, 16, "");        // slot 2: sectors 8..15
    reader_.WaitForPrefetches();
    // After LoadBlock slot 1 is current and slot 2 receives the next block; slot 0 takes the
    // previous one, as later tests show.
    EXPECT_TRUE(reader_.Slot(2).filled);
    EXPECT_EQ(reader_.Slot(2).id, 6);
    // From here on, only slot contents can yield pattern bytes.
    ChangeMedium(*mem_);

    EXPECT_TRUE(FromMemory(Read(7), 7));   // current slot
    EXPECT_TRUE(FromMemory(Read(8), 8));   // next slot
    EXPECT_TRUE(FromMedium(Read(16), 16)); // no slot

    // Moving to the id held by the next slot makes slot 2 current without reading; the old current
    // slot becomes the previous slot.
    reader_.MoveToBlock(6);
    EXPECT_EQ(reader_.CurrentSlot(), 2);
    // Direction is 1 after a move to a larger id and 2 after a move to a smaller one.
    EXPECT_EQ(reader_.Direction(), 1);
    EXPECT_TRUE(FromMemory(Read(15), 15)); // served without reading again
    EXPECT_TRUE(FromMedium(Read(0), 0));   // block 5 is now the previous slot: not consulted

    reader_.MoveToBlock(6); // same block: nothing changes
    EXPECT_EQ(reader_.CurrentSlot(), 2);
    EXPECT_EQ(reader_.Direction(), 1);

    reader_.MoveToBlock(1); // smaller, by any amount: one step back
    // Going back from slot 2 lands on slot 1, one step, not on a slot that holds block 1.
    EXPECT_EQ(reader_.CurrentSlot(), 1);
    EXPECT_EQ(reader_.Direction(), 2);
}

TEST_F(BlockReader, LoadBlockMakesSlotOneCurrentAndIgnoresOtherSlots) {
    ASSERT_TRUE(reader_.LoadBlock(5, 0, 8));
    reader_.PrefetchBlock(6, 8, 16, "");
    reader_.WaitForPrefetches();
    reader_.MoveToBlock(6); // current 2
    reader_.PrefetchNext(6, 16, 24, "", 0); // slot 0 gets block 7
    reader_.WaitForPrefetches();
    EXPECT_EQ(reader_.Slot(0).id, 7);
    EXPECT_TRUE(reader_.Slot(0).filled);

    // LoadBlock of a new id fills slot 1 at once and makes it current, whatever slot was current
    // before; slot 0 keeps id 7 but, as the read of sector 17 shows, no longer serves reads.
    ASSERT_TRUE(reader_.LoadBlock(9, 32, 40));
    EXPECT_EQ(reader_.CurrentSlot(), 1);
    ChangeMedium(*mem_);
    EXPECT_TRUE(FromMemory(Read(33), 33));
    EXPECT_TRUE(FromMedium(Read(17), 17)); // held only by slot 0: read from the medium

    // Loading the block slot 1 already holds changes nothing.
    reader_.MoveToBlock(10);
    // A move to a larger id steps forward to slot 2 whatever id that slot holds; reloading block 9
    // then leaves slot 2 current because slot 1 already holds id 9.
    EXPECT_EQ(reader_.CurrentSlot(), 2);
    ASSERT_TRUE(reader_.LoadBlock(9, 32, 40));
    EXPECT_EQ(reader_.CurrentSlot(), 2);
}

// PrefetchNext and PrefetchPrevious take the id of the block they follow, and they load that id
// plus or minus one: following 5 backwards fills slot 0 with block 4, and a request that names an
// id the current slot does not hold is dropped.
TEST_F(BlockReader, PrefetchNextAndPreviousFollowTheCurrentBlock) {
    ASSERT_TRUE(reader_.LoadBlock(5, 8, 16));
    reader_.PrefetchNext(4, 16, 24, "", 0); // current does not hold 4: ignored
    reader_.WaitForPrefetches();
    // kNoBlock marks a slot that holds no block.
    EXPECT_EQ(reader_.Slot(2).id, kNoBlock);
    reader_.PrefetchPrevious(5, 0, 8, "", 0);
    reader_.WaitForPrefetches();
    EXPECT_EQ(reader_.Slot(0).id, 4);
    // The half-open range 0..8 is stored as start 0 and count 8.
    EXPECT_EQ(reader_.Slot(0).start, 0u);
    EXPECT_EQ(reader_.Slot(0).count, 8u);
    reader_.MoveToBlock(4);
    EXPECT_EQ(reader_.CurrentSlot(), 0);
    ChangeMedium(*mem_);
    EXPECT_TRUE(FromMemory(Read(2), 2));
}

TEST_F(BlockReader, ReadSectorsServesOnlyRangesShorterThanAndInsideTheSlot) {
    ASSERT_TRUE(reader_.LoadBlock(1, 8, 16));
    ChangeMedium(*mem_);
    struct Case {
        uint64_t position;
        uint32_t count;
        bool fromSlot;
    };
    // A multi-sector read is served from the slot only when it starts inside the slot, ends within
    // it and is shorter than the slot: with the slot at 8..15 (count 8), 9 + 7 = 16 fits, 10 + 7 =
    // 17 runs past it, and 8 sectors is not below the count.
    const Case cases[] = {
        {8 * 512, 7, true},
        {9 * 512, 7, true},
        {10 * 512, 7, false}, // runs past the slot's end
        {8 * 512, 8, false},  // the whole block: not below the slot's count
        {7 * 512, 2, false},  // starts before the slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.count);
        std::vector<uint8_t> buf(c.count * 512);
        ASSERT_TRUE(reader_.ReadSectors(buf, c.position, c.count));
        // position is a byte offset, so dividing by 512 gives the first sector, whose byte 3 is
        // checked.
        const uint64_t sector = c.position / 512;
        EXPECT_EQ(FromMemory(buf, sector), c.fromSlot);
        if (!c.fromSlot) {
            EXPECT_TRUE(FromMedium(buf, sector));
        }
    }
    std::vector<uint8_t> buf(2 * 512);
    // ReadSectorsInBlock also needs the slot to hold the named block id; with another id the read
    // still succeeds, but from the medium.
    ASSERT_TRUE(reader_.ReadSectorsInBlock(buf, 1, 9 * 512, 2));
    EXPECT_TRUE(FromMemory(buf, 9));
    ASSERT_TRUE(reader_.ReadSectorsInBlock(buf, 2, 9 * 512, 2)); // wrong block id
    EXPECT_TRUE(FromMedium(buf, 9));
}

TEST_F(BlockReader, AllOnesSectorFailsAndClosedReaderFails) {
    std::vector<uint8_t> buf(512);
    // The all-ones sector reports failure.
    EXPECT_FALSE(reader_.ReadSector(buf, 0xFFFFFFFFu));
    ASSERT_TRUE(reader_.LoadBlock(1, 0, 4));
    // Close empties all three slots but leaves the current index at 1, and afterwards both read
    // paths fail.
    EXPECT_TRUE(reader_.Close());
    for (uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reader_.Slot(i).id, kNoBlock);
        EXPECT_EQ(reader_.Slot(i).count, 0u);
        EXPECT_FALSE(reader_.Slot(i).filled);
    }
    EXPECT_EQ(reader_.CurrentSlot(), 1);
    EXPECT_FALSE(reader_.ReadSector(buf, 1));
    EXPECT_FALSE(reader_.ReadSectorPlain(buf, 1));
}

TEST_F(BlockReader, BackupSlotsAreUnscrambledAndUseThePrefetchDisplacement) {
    // A separate reader gets a backup window before any block is loaded: displacement 1024 shifts
    // each sector by 2, and the key kScrambleTable[42] is XORed into the data.
    CCardBlockReader r;
    ASSERT_TRUE(r.OpenDevice(mem_));
    ASSERT_TRUE(r.SetBackupWindow(1024, 42));
    const uint8_t key = kScrambleTable[42];
    ASSERT_TRUE(r.LoadBlock(1, 0, 4)); // medium sectors 2..5
    // The prefetched slot uses the displacement passed here in place of the window's: 2048 bytes
    // moves sector 4 to medium sector 4 + 4 = 8, while the loaded slot uses 1024, so sector 1
    // comes from 1 + 2 = 3.
    r.PrefetchNext(1, 4, 8, "", 2048); // medium sectors 8..11
    r.WaitForPrefetches();
    ChangeMedium(*mem_);
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(r.ReadSector(buf, 1));
    EXPECT_TRUE(FromMemory(buf, 3, key));
    ASSERT_TRUE(r.ReadSector(buf, 4));
    EXPECT_TRUE(FromMemory(buf, 8, key));
    ASSERT_TRUE(r.ReadSectorPlain(buf, 1)); // always from the medium, unscrambled
    // The plain read still applies the window, so it returns the changed medium's sector 3 value
    // XORed with the key.
    EXPECT_EQ(buf[3], static_cast<uint8_t>(3 | 0x80) ^ key);
}

TEST_F(BlockReader, FailedPrefetchLeavesNoSlotToServe) {
    ASSERT_TRUE(reader_.LoadBlock(1, 0, 4));
    reader_.PrefetchNext(1, 60, 70, "", 0); // beyond the medium
    reader_.WaitForPrefetches();
    EXPECT_FALSE(reader_.Slot(2).filled);
    EXPECT_FALSE(reader_.LoadBlock(3, 100, 90)); // end before first
    // A rejected LoadBlock leaves slot 1 unfilled, so no slot can serve reads.
    EXPECT_FALSE(reader_.Slot(1).filled);
    std::vector<uint8_t> buf(512);
    EXPECT_TRUE(reader_.ReadSector(buf, 62)); // read directly
    // The medium was not changed in this test, so the direct read returns the plain pattern.
    EXPECT_EQ(buf[3], PatternByte(62 * 512 + 3));
}

TEST_F(BlockReader, CopyStartsWithEmptySlotsAndReadsTheMedium) {
    ASSERT_TRUE(reader_.LoadBlock(1, 0, 8));
    // A copy keeps the current slot index but none of the slot contents, so it reads the changed
    // medium while the source still serves sector 2 from its slot.
    CCardBlockReader copy(reader_);
    EXPECT_EQ(copy.CurrentSlot(), reader_.CurrentSlot());
    EXPECT_EQ(copy.Slot(1).id, kNoBlock);
    ChangeMedium(*mem_);
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(copy.ReadSector(buf, 2));
    EXPECT_TRUE(FromMedium(buf, 2));
    EXPECT_TRUE(FromMemory(Read(2), 2));
}

TEST_F(BlockReader, PrefetchOfAnotherFileUsesTheOpener) {
    auto other = PatternDevice(16);
    ChangeMedium(*other);
    std::atomic<int> opened{0};
    // The opener receives the path given to PrefetchNext and returns a fresh handle on the other
    // device, whose changed bytes prove the slot was filled from it; the counter is atomic so the
    // check holds if the opener runs on a prefetch thread.
    reader_.SetDeviceOpener([&](const std::string& path, bool) -> std::shared_ptr<BlockDevice> {
        ++opened;
        return path == "other.bak" ? std::shared_ptr<BlockDevice>(other->Reopen()) : nullptr;
    });
    ASSERT_TRUE(reader_.LoadBlock(1, 0, 4));
    reader_.PrefetchNext(1, 4, 8, "other.bak", 0);
    reader_.WaitForPrefetches();
    EXPECT_EQ(opened.load(), 1);
    std::vector<uint8_t> buf(512);
    ASSERT_TRUE(reader_.ReadSector(buf, 5));
    EXPECT_TRUE(FromMedium(buf, 5)); // the other file's bytes
}

// Prefetches for both neighbours and reads run at once; every read must return the
// medium's bytes, whether served from a slot or read directly. Run under TSan.
TEST_F(BlockReader, ConcurrentPrefetchesAndReadsReturnTheMediumsBytes) {
    // Blocks are 4 sectors each, so block n covers sectors 4n..4n+3; first(3) = 12.
    const uint32_t blockSectors = 4;
    auto first = [&](int id) { return uint64_t(id) * blockSectors; };
    int mismatches = 0;
    ASSERT_TRUE(reader_.LoadBlock(3, first(3), first(4)));
    std::vector<uint8_t> buf(512), run(3 * 512);
    for (int step = 0; step < 300; ++step) {
        // Ids cycle through 3..11: eight steps forward by one, then a jump back from 11 to 3.
        const int id = 3 + (step % 9);
        const int cur = reader_.Slot(reader_.CurrentSlot()).id;
        // Prefetches follow the current slot's id before the move, so they may still be running
        // while MoveToBlock and the reads below run.
        reader_.PrefetchNext(uint16_t(cur), first(cur + 1), first(cur + 2), "", 0);
        // The guard keeps cur - 1 from going below zero.
        if (cur > 0) reader_.PrefetchPrevious(uint16_t(cur), first(cur - 1), first(cur), "", 0);
        reader_.MoveToBlock(uint16_t(id));
        // Reads each sector of the block plus two sectors of the next, so some reads fall outside
        // the current slot; bytes 3 and 500 are compared with the unchanged pattern.
        for (uint64_t s = first(id); s < first(id + 1) + 2; ++s) {
            ASSERT_TRUE(reader_.ReadSector(buf, s));
            if (buf[3] != PatternByte(s * 512 + 3) || buf[500] != PatternByte(s * 512 + 500)) ++mismatches;
        }
        // A three-sector run inside the block; byte 1000 lies in its second sector.
        ASSERT_TRUE(reader_.ReadSectorsInBlock(run, uint16_t(id), first(id) * 512, 3));
        if (run[1000] != PatternByte(first(id) * 512 + 1000)) ++mismatches;
        // Every 50th step reloads the current id while prefetches may still be running.
        if (step % 50 == 49) {
            ASSERT_TRUE(reader_.LoadBlock(uint16_t(id), first(id), first(id + 1)));
        }
    }
    reader_.Close();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace corvid
