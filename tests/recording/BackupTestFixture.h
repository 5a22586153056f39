// A small card in memory with recognisable sector contents, and a backup run over a
// few of its recordings written into memory with the writer functions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "card/MemoryBlockDevice.h"
#include "record/TimeValue.h"
#include "recording/BackupFileWriter.h"
#include "recording/BackupWriter.h"
#include "recording/CardImageBuilder.h"

namespace corvid::backuptest {

using testcard::Bytes;

// Card sector contents: every byte tells its sector and offset apart.
inline uint8_t CardByte(uint64_t pos) { return static_cast<uint8_t>(pos * 31 + pos / 512 * 7 + 3); }

struct BackupFixture {
    testcard::CardImage card;
    std::shared_ptr<MemoryBlockDevice> device;
    CBackupWriter writer;
    std::vector<BackupSegmentSpan> recordingA, recordingB;
    BackupHistorySpan history;
    TimeValue backupTime = MakeValidTime(2024, 1, 2, 3, 4, 5);
    uint8_t keyIndex = 77;

    uint32_t S() const { return card.S; }
    uint32_t L() const { return card.L(); }

    BackupFixture() {
        card.Build();
        // Recording areas: patterned; header, parameter records and MBR stay as built.
        const auto v = card.Values();
        for (uint64_t pos = uint64_t{v.contStart} * 512; pos < uint64_t{v.histEnd + 1} * 512; ++pos)
            card.bytes[pos] = CardByte(pos);
        device = card.Device(false);
        const TimeValue t0 = MakeValidTime(2024, 1, 1, 10, 0, 0);
        recordingA = {{S() + 10, S() + 19, t0}, {S() + 20, S() + 35, t0 + 60}};
        recordingB = {{S() + 450, S() + 460, t0 + 600}};
        // Wraps round the history area's end.
        history = {v.histEnd - 7, v.histStart + 4, v.histStart, v.histEnd, t0 + 900};
    }

    // Plans, lays out and finishes the run (one file).
    void Lay() {
        writer.PlanBackupFiles(std::span<const BackupSegmentSpan>(recordingA));
        writer.PlanBackupFiles(std::span<const BackupSegmentSpan>(recordingB));
        writer.PlanBackupFiles(history);
        const uint8_t keys[] = {keyIndex};
        ASSERT_TRUE(writer.BeginBackupFile(card.N, uint64_t{S()} * 512, backupTime, keys));
        ASSERT_TRUE(writer.AddSegmentRanges(std::span<const BackupSegmentSpan>(recordingA)));
        ASSERT_TRUE(writer.AddSegmentRanges(std::span<const BackupSegmentSpan>(recordingB)));
        ASSERT_TRUE(writer.AddHistoryRanges(history));
        ASSERT_TRUE(writer.FinishBackupFile(uint64_t{L()} * 512));
    }

    // Writes file k into memory.
    Bytes Write(size_t k = 0, size_t pieceBytes = kBackupDefaultPieceBytes) {
        Bytes out;
        const auto result = WriteBackupFile(
            writer, k, CardRangeReader(*device),
            [&](std::span<const uint8_t> d) {
                out.insert(out.end(), d.begin(), d.end());
                return true;
            },
            {}, pieceBytes);
        EXPECT_EQ(result, BackupWriteResult::Written);
        return out;
    }

    Bytes CardBytes(uint64_t pos, uint64_t n) const {
        return Bytes(card.bytes.begin() + std::ptrdiff_t(pos), card.bytes.begin() + std::ptrdiff_t(pos + n));
    }
};

} // namespace corvid::backuptest
