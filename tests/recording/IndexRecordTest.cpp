/*
 * Pins the byte layout of index records, frame records and record info by marking each field at
 * its offset, parsing, checking and writing back. It then checks HasRecordedData, which is given
 * records placed at an area's start, against the area marks, the record kind and the backup-source
 * flag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ScanTestRing.h"
#include "recording/FrameRecord.h"
#include "recording/IndexRecord.h"
#include "recording/RecordInfo.h"
#include "recording/RecordedData.h"

namespace corvid {
namespace {

// Builds a buffer with a distinct value at each index record field, so a field read from the wrong
// offset shows up as a wrong value; the record info block begins at 164, and 512 repeats the
// identity 77 from offset 4.
std::vector<uint8_t> Marked(size_t size) {
    std::vector<uint8_t> b(size, 0);
    auto put32 = [&](size_t off, uint32_t v) { for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i)); };
    put32(0, 0xFFFFD104); put32(4, 77); put32(8, 12); b[12] = 2; b[14] = 30; b[16] = 2; b[132] = 0x5;
    b[160] = 9; b[164 + 55] = 0x20; b[164 + 67] = 0x34; b[164 + 68] = 0x12; b[164 + 77] = 'C'; b[164 + 101] = 'D';
    put32(484, 1111); put32(488, 2222); b[492] = 13; put32(508, 6); put32(512, 77);
    return b;
}

TEST(IndexRecord, FieldsSitAtTheirOffsets) {
    // All three record types have fixed stored sizes; the index and frame records are one 512-byte
    // sector plus four bytes past it.
    EXPECT_EQ(CIndexRecord().StoredSize(), 516u);
    EXPECT_EQ(CFrameRecord().StoredSize(), 516u);
    EXPECT_EQ(CRecordInfo().StoredSize(), 111u);
    auto b = Marked(516);
    CIndexRecord r;
    ASSERT_TRUE(r.Parse(b));
    EXPECT_TRUE(r.IsEndTag());
    EXPECT_EQ(r.identity.Get(), 77u);
    EXPECT_EQ(r.frameCount.Get(), 12u);
    EXPECT_EQ(r.kind.Get(), 2);
    EXPECT_EQ(r.intervalValue.Get(), 30);
    EXPECT_EQ(r.intervalUnit.Get(), 2);
    EXPECT_EQ(r.eventFlag.Get(), 5);
    EXPECT_EQ(r.generation.Get(), 9);
    EXPECT_EQ(r.info.eventKind.Get(), 0x20);
    // TriggerBits joins the bytes at info offsets 67 and 68 low byte first: 0x34 and 0x12 give
    // 0x1234.
    EXPECT_EQ(r.info.TriggerBits(), 0x1234);
    EXPECT_EQ(r.info.cardId.GetText(), "C");
    EXPECT_EQ(r.info.deviceId.GetText(), "D");
    EXPECT_EQ(r.startSector.Get(), 1111u);
    EXPECT_EQ(r.ownSector.Get(), 2222u);
    EXPECT_EQ(r.firstTime.ByteAt(0), 13);
    EXPECT_EQ(r.passNumber.Get(), 6u);
    std::vector<uint8_t> out(516, 0);
    // Writing back reproduces every byte, the zero gaps and the repeat at 512 included.
    ASSERT_EQ(r.WriteTo(out, 0), 516u);
    EXPECT_EQ(out, b);
    // A short buffer is not read past.
    EXPECT_FALSE(r.Parse(std::span<const uint8_t>(b.data(), 515)));
}

TEST(FrameRecord, LinksAndIdentityRepeat) {
    std::vector<uint8_t> b(516, 0);
    auto put32 = [&](size_t off, uint32_t v) { for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i)); };
    // The record info begins at offset 9 here, so 9 + 8 is its generation; the links sit at 452 to
    // 468 and the repeat at 512 equals the identity 5.
    put32(0, kTagPicture); put32(4, 5); b[8] = 4; b[9 + 8] = 3; put32(436, 10); put32(440, 14);
    put32(452, 101); put32(468, 105); put32(472, 999); put32(476, 2); put32(512, 5);
    CFrameRecord f;
    ASSERT_TRUE(f.Parse(b));
    EXPECT_TRUE(f.IsPicture());
    EXPECT_EQ(f.info.generation.Get(), 3);
    EXPECT_EQ(f.backLinks[0].Get(), 101u);
    EXPECT_EQ(f.backLinks[4].Get(), 105u);
    EXPECT_EQ(f.frameSequence.Get(), 999u);
    EXPECT_EQ(f.passNumber.Get(), 2u);
    // Only the repeat changes, so IsPicture depends on it matching the identity at offset 4, not
    // on the tag alone.
    put32(512, 6);
    ASSERT_TRUE(f.Parse(b));
    EXPECT_FALSE(f.IsPicture());
}

TEST(HasRecordedData, LiveRecordAtAnAreaStart) {
    scantest::TestRing ring(1000, 1999, 1);
    CCardDevice dev = ring.Device();
    CCardHeader h = ring.Header();
    // Zeroing the event area leaves the continuous area as the only one that holds the record.
    h.eventStart.Set(0);
    h.eventEnd.Set(0);
    EXPECT_FALSE(HasRecordedData(dev, h));
    ring.Write({.kind = 1, .segments = {3}});
    EXPECT_TRUE(HasRecordedData(dev, h));
    EXPECT_FALSE(HasRecordedData(dev, h, false));   // a backup source
    // The ring writes its first pass as 1, so a mark of 1 hides the record.
    h.contMark.Set(1);
    EXPECT_FALSE(HasRecordedData(dev, h));
    // The same record seen as the event area's: kind 1 is not an event kind.
    h.contStart.Set(0);
    h.contEnd.Set(0);
    h.eventStart.Set(1000);
    h.eventEnd.Set(1999);
    EXPECT_FALSE(HasRecordedData(dev, h));
    // A history log record at the history area's start.
    h.histStart.Set(1900);
    h.histEnd.Set(1999);
    uint8_t* p = ring.At(1900);
    auto put32 = [&](size_t off, uint32_t v) { for (int i = 0; i < 4; ++i) p[off + i] = uint8_t(v >> (8 * i)); };
    // A hand-made history log record: tags at offsets 0 and 252, 1 at 198 and the card's
    // generation at 210.
    put32(0, 0xFFFFE201); put32(252, 0xFFFFE203); put32(198, 1); p[210] = ring.generation;
    EXPECT_TRUE(HasRecordedData(dev, h));
    // A history mark of 1 hides it, as the continuous mark did above.
    h.histMark.Set(1);
    EXPECT_FALSE(HasRecordedData(dev, h));
}

} // namespace
} // namespace corvid
