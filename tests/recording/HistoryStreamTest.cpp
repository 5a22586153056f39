// The history stream over card images and over a backup-style sector map: one
// frame per log record, the picture record each names, trigger points, locating.
#include <gtest/gtest.h>

#include <array>

#include "HistoryTestCard.h"
#include "card/MemoryBlockDevice.h"
#include "card/ScrambleTable.h"
#include "record/TimeValue.h"
#include "recording/FrameRecord.h"
#include "recording/HistoryStream.h"

namespace corvid {
namespace {

using histtest::TestCard;

// A 20-frame continuous recording whose frames 2, 6, 10, 14, 18 are the pictures of
// the first history recording; the second history recording has no pictures.
const std::string kCard = R"({"model": 30, "cardId": "C1", "deviceId": "D1", "header": {"historyInterval": 1},
  )" + histtest::Areas(100) + R"(,
  "continuous": {"firstSequence": 40, "recordings": [{"segments": [20], "rate": 5, "keyInterval": 5, "sound": false}]},
  "history": {"firstSequence": 700, "recordings": [
    {"start": "2024-05-01 08:00:00", "records": 5, "pictures": {"recording": 0, "firstFrame": 2, "step": 4},
     "track": [{"t": 0, "speed": 36, "acc": [10, 20, 990]}], "triggers": [{"record": 3, "bits": 2}]},
    {"start": "2024-05-01 09:00:00", "records": 4, "track": [{"t": 0, "gps": false}],
     "triggers": [{"record": 1, "bits": 256}]}]}})";

struct Scanned {
    TestCard card;
    CUnitArray<CKVLogList> list;
};

void ScanCard(Scanned& s) {
    ASSERT_TRUE(histtest::OpenTestCard(kCard, "hist-stream", s.card));
    ASSERT_EQ(histtest::ScanAndFinish(s.card, s.list), 0);
    ASSERT_EQ(s.list.size(), 2u);
}

// Checks the rows against the card: picture records read independently.
void CheckRows(CHistoryStream& stream, TestCard& card) {
    ASSERT_EQ(stream.FrameCount(), 9u);
    EXPECT_EQ(stream.FramesPerSecond(), 2);
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const HistoryFrameRow& row = stream.Rows()[i];
        if (i < 5) {
            ASSERT_NE(row.pictureSector, kNoPicture);
            std::array<uint8_t, 1024> buf{};
            ASSERT_TRUE(card.device.ReadSectors(buf, uint64_t(row.pictureSector) * 512, 2));
            CFrameRecord pic;
            pic.Parse(std::span<const uint8_t>(buf).first(516));
            EXPECT_TRUE(pic.IsPicture());
            EXPECT_EQ(pic.frameSequence.Get(), 40u + 2 + 4 * i);
            EXPECT_EQ(row.pictureSize, pic.pictureSize.Get());
            EXPECT_GT(row.pictureSize, 4u);
            EXPECT_EQ(row.speed, 36);
            EXPECT_EQ(row.accZ, 990);
        } else {
            EXPECT_EQ(row.pictureSector, kNoPicture);
        }
        EXPECT_EQ(row.logSector, histtest::kHistStart + i / 2);
    }
    EXPECT_EQ(stream.TriggerFrames(), (std::vector<uint32_t>{3, 6}));
    EXPECT_EQ(stream.TriggerWords(), (std::vector<uint16_t>{2, 256}));

    // Locating: each frame's own log record of the two in its sector.
    for (uint32_t i : {0u, 1u, 4u, 5u, 8u, 3u}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(stream.LocateFrame(i));
        EXPECT_EQ(stream.Current().recordSequence.Get(), 700 + i);
        const TimeValue want = i < 5 ? MakeValidTime(2024, 5, 1, 8, 0, int(i / 2))
                                     : MakeValidTime(2024, 5, 1, 9, 0, int((i - 5) / 2));
        EXPECT_EQ(stream.Current().time, want);
        EXPECT_EQ(stream.Current().GpsValid(), i < 5);
    }
    EXPECT_EQ(stream.Previous().recordSequence.Get(), 708u);
    EXPECT_FALSE(stream.LocateFrame(9));

    CFrameRecord pic;
    ASSERT_TRUE(stream.PictureRecordOf(4, pic));
    EXPECT_EQ(pic.frameSequence.Get(), 58u);
    std::vector<uint8_t> data;
    ASSERT_TRUE(stream.ReadPictureData(pic, data));
    EXPECT_GE(data.size(), 0x80000u + 16);
    // The picture data starts with the recording identity (the repeat), then the H.264 stream.
    EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24, pic.identity.Get());
    EXPECT_EQ(data[4], 0);
    EXPECT_EQ(data[5], 0);
    EXPECT_FALSE(stream.PictureRecordOf(6, pic));
}

TEST(HistoryStream, OpensTheTickedEntriesOnACard) {
    Scanned s;
    ScanCard(s);
    CHistoryStream stream;
    ASSERT_TRUE(stream.OpenCard(s.card.path));
    ASSERT_EQ(stream.Open(s.list, s.card.ring, {}), 0);
    CheckRows(stream, s.card);

    // The second entry alone: its four records, its trigger at its own frame 1.
    ASSERT_EQ(stream.Open(std::span<const CKVLogList>(s.list).subspan(1), s.card.ring, {}), 0);
    ASSERT_EQ(stream.FrameCount(), 4u);
    EXPECT_EQ(stream.TriggerFrames(), (std::vector<uint32_t>{1}));
    // Its last frame shares its sector with nothing of the open recording: still its own record.
    ASSERT_TRUE(stream.LocateFrame(3));
    EXPECT_EQ(stream.Current().recordSequence.Get(), 708u);
    ASSERT_TRUE(stream.LocateFrame(0));
    EXPECT_EQ(stream.Current().recordSequence.Get(), 705u);

    // The first entry alone: its last record shares a sector with the second entry's first.
    ASSERT_EQ(stream.Open(std::span<const CKVLogList>(s.list).first(1), s.card.ring, {}), 0);
    ASSERT_TRUE(stream.LocateFrame(4));
    EXPECT_EQ(stream.Current().recordSequence.Get(), 704u);

    ScanControl cancel;
    cancel.poll = [] { return uint8_t(2); };
    EXPECT_EQ(stream.Open(s.list, s.card.ring, cancel), 2);
    stream.Close();
    EXPECT_EQ(stream.FrameCount(), 0u);
    EXPECT_EQ(stream.Open(s.list, s.card.ring, {}), 1);   // closed: no reader
}

TEST(HistoryStream, ReadsThroughABackupSectorMap) {
    Scanned s;
    ScanCard(s);
    // One "backup file": a plain 48-byte header, then the history area's sectors and
    // the whole continuous area, scrambled with key 5.
    const uint8_t key = 5;
    const uint32_t histSectors = 100, contSectors = 1000;
    auto bytes = std::make_shared<std::vector<uint8_t>>(48 + (histSectors + contSectors) * 512, 0);
    std::array<uint8_t, 512> sec{};
    for (uint32_t i = 0; i < histSectors + contSectors; ++i) {
        const uint32_t cardSector = i < histSectors ? histtest::kHistStart + i : 1000000 + (i - histSectors);
        ASSERT_TRUE(s.card.device.ReadSector(sec, cardSector));
        ScrambleBytes(sec, kScrambleTable[key]);
        std::copy(sec.begin(), sec.end(), bytes->begin() + 48 + i * 512);
    }
    CBackupSetReader reader;
    reader.Reset();
    ASSERT_TRUE(reader.AllocateMap(2, key));
    ASSERT_TRUE(reader.SetRange(0, uint64_t(histtest::kHistStart) * 512, uint64_t(histtest::kHistStart + histSectors) * 512,
                                48 - int64_t(histtest::kHistStart) * 512, 0));
    ASSERT_TRUE(reader.SetRange(1, uint64_t(1000000) * 512, uint64_t(1000000 + contSectors) * 512,
                                48 + int64_t(histSectors) * 512 - int64_t(1000000) * 512, 0));
    reader.AddFile("set.bak");
    reader.SetFileOpener([bytes](const std::string&) { return std::make_shared<MemoryBlockDevice>(bytes, false); });
    ASSERT_TRUE(reader.Open("set.bak"));

    CHistoryStream stream;
    stream.SetReader(reader);
    ASSERT_EQ(stream.Open(s.list, s.card.ring, {}), 0);
    CheckRows(stream, s.card);
}

TEST(HistoryStream, FollowsTheRingAcrossItsEndAndPastTheIndexRecord) {
    TestCard card;
    const std::string json = R"({"model": 30, "marks": {"history": 2}, )" + histtest::Areas(10) +
                             R"(, "history": {"indexRecord": true, "recordings": [{"records": 12}, {"records": 13}]}})";
    ASSERT_TRUE(histtest::OpenTestCard(json, "hist-stream-ring", card));
    CUnitArray<CKVLogList> list;
    ASSERT_EQ(histtest::ScanAndFinish(card, list), 0);
    ASSERT_EQ(list.size(), 2u);
    CHistoryStream stream;
    ASSERT_TRUE(stream.OpenCard(card.path));
    ASSERT_EQ(stream.Open(std::span<const CKVLogList>(list).subspan(1), card.ring, {}), 0);
    // Records 13-19 in slots 13-19, then 20-25 in slots 1-6 (slot 0 holds the index record).
    ASSERT_EQ(stream.FrameCount(), 13u);
    for (uint32_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        const uint32_t slot = i < 7 ? 13 + i : 1 + (i - 7);
        EXPECT_EQ(stream.Rows()[i].logSector, histtest::kHistStart + slot / 2);
        ASSERT_TRUE(stream.LocateFrame(i));
        EXPECT_EQ(stream.Current().recordSequence.Get(), 13 + i);
    }
}

} // namespace
} // namespace corvid
