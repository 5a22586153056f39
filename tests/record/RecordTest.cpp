/*
 * Tests how the record framework reads, checks and writes fixed binary layouts. Each CRecord type
 * gives one static Layout template that lists its fields, reserved gaps, unsummed fields and
 * nested records in order. StoredSize, Parse, the running checksum and WriteTo all follow that
 * same listing, so the order of the calls in Layout fixes every byte offset. After loading every
 * field, Parse returns the record's IsValid result. Short input fails and leaves later fields
 * zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "record/Record.h"
#include "record/SatInfo.h"
#include "record/Unit.h"

namespace corvid {
namespace {

// Byte layout: 0-1 id, 2-10 reserved, 11-12 checksum (not summed), 13-16 value,
// 17 flag, 18-21 name (sub-record), 22-23 tail.
struct TestSub : CRecord<TestSub> {
    CUnitTypeByte flag;
    CUnitTypeString name{4};
    // Not listed in Layout, so it takes no bytes; OnParsed bumps it, and the parse test expects 1,
    // so the hook runs once when the enclosing record parses this sub-record.
    int parsedCount = 0; // derived member
    // Self is a template parameter so one field order serves every use of Layout; within
    // TestRecord this puts flag at byte 17 and the 4-byte name at 18-21.
    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.flag);
        v.field(s.name);
    }
    void OnParsed() { ++parsedCount; }
};

struct TestRecord : CRecord<TestRecord> {
    CUnitTypeUShort id;
    CUnitTypeUShort checksum;
    CUnitTypeUInt value;
    TestSub sub;
    CUnitTypeShort tail;
    // Byte widths follow from the calls in order: id 2 + gap 9 + checksum 2 + value 4 + sub 5 +
    // tail 2 = 24.
    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.id);
        v.gap(9);
        v.unsummed(s.checksum);
        v.field(s.value);
        v.record(s.sub);
        v.field(s.tail);
    }
    // Parse returns this test's result, and 0x4B56 is what bytes 0x56, 0x4B give when read
    // little-endian.
    bool IsValid() const { return id.Get() == 0x4B56; }
};
constexpr size_t kTestSize = 24;

// Three 100-byte strings make 300 bytes, so an all-0xFF buffer sums to 76500, which does not fit
// in 16 bits.
struct WideRecord : CRecord<WideRecord> {
    CUnitTypeString a{100}, b{100}, c{100};
    template <class Self, class V> static void Layout(Self& s, V& v) {
        v.field(s.a);
        v.field(s.b);
        v.field(s.c);
    }
};

// The gap is filled with 0xF0 rather than zero, so a test can tell whether gap bytes were read,
// summed or written. The name is 'a','b' followed by zeros, so its text ends at "ab".
std::vector<uint8_t> ValidBytes() {
    std::vector<uint8_t> b(kTestSize, 0);
    b[0] = 0x56, b[1] = 0x4B;
    for (size_t i = 2; i < 11; ++i) b[i] = 0xF0; // reserved
    b[11] = 0xAA, b[12] = 0xBB;                  // checksum field
    b[13] = 1, b[14] = 2, b[15] = 3, b[16] = 4;  // value
    b[17] = 7;                                   // flag
    b[18] = 'a', b[19] = 'b';                    // name
    b[22] = 0xFE, b[23] = 0xFF;                  // tail = -2
    return b;
}

TEST(Record, StoredSizeCountsFieldsAndGaps) {
    TestRecord r;
    EXPECT_EQ(r.StoredSize(), kTestSize);
    // The five bytes are three single-byte values and a 2-byte short, as the SatInfo test below
    // shows.
    EXPECT_EQ(CSatInfo().StoredSize(), 5u);
}

TEST(Record, ParseLoadsFieldsInOrderSkippingGaps) {
    TestRecord r;
    ASSERT_TRUE(r.Parse(ValidBytes()));
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(r.checksum.Get(), 0xBBAA);
    EXPECT_EQ(r.value.Get(), 0x04030201u);
    EXPECT_EQ(r.sub.flag.Get(), 7);
    EXPECT_EQ(r.sub.name.GetText(), "ab");
    EXPECT_EQ(r.tail.Get(), -2);
    EXPECT_EQ(r.sub.parsedCount, 1);
}

TEST(Record, ParseAtOffset) {
    std::vector<uint8_t> buf(20, 0x11);
    auto valid = ValidBytes();
    buf.insert(buf.end(), valid.begin(), valid.end());
    TestRecord r;
    // Start offset 20 skips the 0x11 filler, so value is read from bytes 33-36 of this buffer.
    ASSERT_TRUE(r.Parse(buf, 20));
    EXPECT_EQ(r.value.Get(), 0x04030201u);
}

TEST(Record, ValidityTestDecidesParseResult) {
    auto bytes = ValidBytes();
    bytes[0] = 0;
    TestRecord r;
    EXPECT_FALSE(r.Parse(bytes));
    // Complete is still true on an invalid id: every field was loaded, and only IsValid failed.
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(r.value.Get(), 0x04030201u);
}

TEST(Record, ChecksumOfZeroFieldsIsZeroWhateverGapsAndChecksumHold) {
    std::vector<uint8_t> bytes(kTestSize, 0);
    TestRecord r;
    r.Parse(bytes);
    EXPECT_EQ(r.computedChecksum, 0);

    // Setting the gap and the unsummed checksum field to 0xFF must leave the sum at 0, because
    // neither is added to it.
    for (size_t i = 2; i < 13; ++i) bytes[i] = 0xFF; // the gap and the checksum field
    r.Parse(bytes);
    EXPECT_EQ(r.computedChecksum, 0);
}

TEST(Record, ChecksumSumsEveryLoadedFieldByteIncludingSubRecords) {
    auto bytes = ValidBytes();
    unsigned expected = 0;
    // Indexes 0-1 and 13-23 are every loaded field byte; gap bytes 2-10 and checksum bytes 11-12
    // are left out, and the total is cut to 16 bits.
    for (size_t i : {0, 1, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) expected += bytes[i];
    TestRecord r;
    r.Parse(bytes);
    EXPECT_EQ(r.computedChecksum, uint16_t(expected));
    EXPECT_EQ(r.FieldSum(), uint16_t(expected));
}

TEST(Record, ChecksumWrapsModulo65536) {
    std::vector<uint8_t> bytes(300, 0xFF);
    WideRecord r;
    ASSERT_TRUE(r.Parse(bytes));
    // 300 × 255 = 76500, and 76500 − 65536 = 10964.
    EXPECT_EQ(r.computedChecksum, uint16_t((300 * 255) % 65536));
}

TEST(Record, WriteToLeavesReservedGapUntouched) {
    TestRecord r;
    ASSERT_TRUE(r.Parse(ValidBytes()));
    std::vector<uint8_t> buf(kTestSize + 4, 0xCC);
    // WriteTo returns the next offset, 2 + 24 = 26; the 9 gap bytes at buffer 4-12 keep their
    // 0xCC.
    EXPECT_EQ(r.WriteTo(buf, 2), kTestSize + 2);
    auto expected = ValidBytes();
    for (size_t i = 0; i < kTestSize; ++i) {
        SCOPED_TRACE(i);
        if (i >= 2 && i < 11) {
            EXPECT_EQ(buf[2 + i], 0xCC);
        } else {
            EXPECT_EQ(buf[2 + i], expected[i]);
        }
    }
    EXPECT_EQ(buf[0], 0xCC);
    EXPECT_EQ(buf[kTestSize + 2], 0xCC);
}

TEST(Record, WriteToShortBufferWritesNothing) {
    TestRecord r;
    r.Parse(ValidBytes());
    std::vector<uint8_t> buf(kTestSize + 1, 0xCC);
    // Offset 2 plus 24 bytes needs 26 bytes, but the buffer has 25, so nothing is written and 0
    // comes back.
    EXPECT_EQ(r.WriteTo(buf, 2), 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(kTestSize + 1, 0xCC));
    EXPECT_EQ(r.WriteTo(buf, 100), 0u);
}

TEST(Record, ParseOfShortBufferFailsWithoutReadingPastIt) {
    // The bytes after the span are readable memory with a marker value: a record that
    // read past its span would pick them up.
    auto bytes = ValidBytes();
    // Cut points: empty, inside id, inside the checksum, just after value ends at 17, and one byte
    // short of the full record.
    for (size_t len : {size_t(0), size_t(1), size_t(12), size_t(17), kTestSize - 1}) {
        SCOPED_TRACE(len);
        std::vector<uint8_t> storage(bytes.begin(), bytes.begin() + len);
        storage.resize(kTestSize, 0x99);
        TestRecord r;
        EXPECT_FALSE(r.Parse(std::span<const uint8_t>(storage.data(), len)));
        EXPECT_FALSE(r.Complete());
        // The bytes after the span are 0x99, so a tail of 0x9999 would show a read past the span
        // end.
        EXPECT_NE(r.tail.Get(), int16_t(0x9999));
        EXPECT_EQ(r.tail.Get(), 0);
        // value fills bytes 13-16, so it can only be whole when at least 17 bytes are present.
        if (len < 17) {
            EXPECT_EQ(r.value.Get(), 0u); // value straddles or lies past the end
        }
    }
    TestRecord r;
    // Start offset 25 lies past the 24-byte buffer.
    EXPECT_FALSE(r.Parse(bytes, kTestSize + 1)); // start offset beyond the buffer
}

TEST(SatInfo, FieldOrderAndSignedShort) {
    const std::vector<uint8_t> bytes = {1, 2, 3, 0x00, 0x80};
    CSatInfo s;
    ASSERT_TRUE(s.Parse(bytes));
    EXPECT_EQ(s.value1.Get(), 1);
    EXPECT_EQ(s.value2.Get(), 2);
    EXPECT_EQ(s.value3.Get(), 3);
    // 0x00, 0x80 read little-endian is 0x8000, which as a signed short is −32768; WriteTo then
    // gives the same five bytes back.
    EXPECT_EQ(s.value4.Get(), -32768);
    std::vector<uint8_t> out(5, 0);
    EXPECT_EQ(s.WriteTo(out, 0), 5u);
    EXPECT_EQ(out, bytes);
}

TEST(SatInfo, NewIsAllZero) {
    std::vector<uint8_t> out(5, 0xEE);
    // A default CSatInfo must overwrite all five 0xEE bytes with zeros.
    CSatInfo().WriteTo(out, 0);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 0));
}

} // namespace
} // namespace corvid
