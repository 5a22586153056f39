/*
 * Tests the unit types that hold one field's raw bytes: fixed-width text, variable-length values
 * and little-endian integers. LoadFrom takes bytes from a ByteReader and moves its position on by
 * the unit's width. It fails on short input and leaves the value zero. WriteTo copies the bytes
 * into a buffer and returns the next offset, or returns 0 and writes nothing when the buffer is
 * too small. Assign takes both the width and the bytes of another unit, and later Set calls are
 * bound by that width.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "record/Unit.h"

namespace corvid {
namespace {

// Copies the unit's byte span into a vector so tests can compare it as a whole.
std::vector<uint8_t> Bytes(const CUnitType& u) { return {u.Bytes().begin(), u.Bytes().end()}; }

struct StringCase {
    const char* name;
    std::vector<uint8_t> stored;
    std::string text;
};

TEST(UnitString, LoadsTextUpToFirstZeroAtMostWidth) {
    const std::string magic = "KV_FORMAT_1.01__";
    std::vector<uint8_t> terminated(magic.begin(), magic.end());
    terminated.push_back(0);
    std::vector<uint8_t> full(magic.begin(), magic.end());
    full.push_back('X');
    // A zero first byte gives empty text even though the other 16 bytes are non-zero.
    std::vector<uint8_t> leadingZero(17, 'A');
    leadingZero[0] = 0;
    const StringCase cases[] = {
        {"magic then zero", terminated, magic},
        {"seventeen non-zero bytes", full, magic + "X"},
        {"first byte zero", leadingZero, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte more in the buffer shows the field stops at its width.
        std::vector<uint8_t> buf = c.stored;
        // The extra 'Z' is byte 18; pos() of 17 and text without 'Z' show the read stops at the
        // width.
        buf.push_back('Z');
        CUnitTypeString s(17);
        ByteReader r(buf);
        ASSERT_TRUE(s.LoadFrom(r));
        EXPECT_EQ(r.pos(), 17u);
        EXPECT_EQ(s.GetText(), c.text);
        EXPECT_EQ(s.Width(), 17);
    }
}

// A default string has length 0, so SetText has no room and the text stays empty.
TEST(UnitString, UnsizedFieldIsEmpty) {
    CUnitTypeString s;
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.GetText(), "");
    s.SetText("abc");
    EXPECT_EQ(s.GetText(), "");
}

TEST(UnitString, SetTextZeroFillsAndTruncatesAtLength) {
    CUnitTypeString s(4);
    std::vector<uint8_t> junk(4, 0xEE);
    ByteReader r(junk);
    // The 0xEE junk is loaded first so SetText must zero the unused tail itself: "ab" must give a,
    // b, 0, 0.
    s.LoadFrom(r);

    s.SetText("ab");
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'a', 'b', 0, 0}));
    s.SetText("abcd"); // exactly the width: no terminating zero
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(s.GetText(), "abcd");
    s.SetText("abcdefg");
    EXPECT_EQ(s.GetText(), "abcd");
}

TEST(UnitString, ResizeGivesZeroFilledField) {
    CUnitTypeString s(4);
    s.SetText("abcd");
    // Resize drops the old text and gives a zero-filled field of the new width; the code page
    // reads 932 afterwards.
    s.Resize(17);
    EXPECT_EQ(s.Width(), 17);
    EXPECT_EQ(Bytes(s), std::vector<uint8_t>(17, 0));
    EXPECT_EQ(s.CodePage(), 932u);
}

// The value is the first up to four bytes read little-endian: three bytes 01 02 03 give 0x030201 =
// 197121, a fifth byte is ignored, and no bytes give 0.
TEST(UnitVL, GetValueByLength) {
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t value;
    } cases[] = {
        {{}, 0},
        {{0x7F}, 0x7F},
        {{0x01, 0x02}, 0x0201},
        {{0x01, 0x02, 0x03}, 197121},
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        CUnitTypeVL vl(c.bytes.size());
        ByteReader r(c.bytes);
        ASSERT_TRUE(vl.LoadFrom(r));
        EXPECT_EQ(vl.Length(), c.bytes.size());
        EXPECT_EQ(vl.GetValue(), c.value);
    }
}

TEST(UnitVL, WriteToCopiesLengthBytes) {
    // Width is a byte: 300 & 0xFF = 44, while Length stays 300.
    CUnitTypeVL vl(300); // width byte holds only the low 8 bits of the length
    EXPECT_EQ(vl.Width(), uint8_t(300 & 0xFF));
    ASSERT_TRUE(vl.SetValue(0xA1B2C3D4));
    std::vector<uint8_t> buf(310, 0x55);
    // Returns 5 + 300 = 305. Bytes 5-8 hold the value low byte first, bytes 9-304 are zero, and
    // byte 305 is untouched.
    EXPECT_EQ(vl.WriteTo(buf, 5), 305u);
    EXPECT_EQ(buf[4], 0x55);
    EXPECT_EQ(buf[5], 0xD4);
    EXPECT_EQ(buf[8], 0xA1);
    EXPECT_EQ(buf[304], 0);
    EXPECT_EQ(buf[305], 0x55);
}

TEST(UnitInteger, LittleEndianStorage) {
    CUnitTypeUShort us;
    ASSERT_TRUE(us.Set(0x1234));
    EXPECT_EQ(Bytes(us), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(us.Get(), 0x1234);

    CUnitTypeShort s;
    ASSERT_TRUE(s.Set(-2));
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xFE, 0xFF}));
    EXPECT_EQ(s.Get(), -2);

    CUnitTypeUInt ui;
    ASSERT_TRUE(ui.Set(0x01020304));
    EXPECT_EQ(Bytes(ui), (std::vector<uint8_t>{4, 3, 2, 1}));

    CUnitTypeULong ul; // low 32 bits first, then the high 32 bits
    ASSERT_TRUE(ul.Set(0x1122334455667788ull));
    EXPECT_EQ(Bytes(ul), (std::vector<uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(ul.Get(), 0x1122334455667788ull);
}

TEST(UnitInteger, WriteToNarrowUnitFailsAndKeepsBytes) {
    CUnitTypeByte one;
    one.Set(0xAB);

    CUnitTypeShort s;
    // After Assign from a 1-byte unit the short's width is 1, so a 2-byte Set fails and the one
    // byte is kept.
    s.Assign(one);
    ASSERT_EQ(s.Width(), 1);
    EXPECT_FALSE(s.Set(0x1234));
    EXPECT_EQ(Bytes(s), std::vector<uint8_t>{0xAB});

    CUnitTypeUShort us;
    us.Assign(one);
    EXPECT_FALSE(us.Set(0x1234));
    EXPECT_EQ(Bytes(us), std::vector<uint8_t>{0xAB});

    CUnitTypeUInt four;
    four.Set(0xDEADBEEF);
    CUnitTypeULong ul;
    // The 8-byte unit now holds only 4 bytes, so Set fails and the assigned bytes stay as they
    // were.
    ul.Assign(four);
    EXPECT_FALSE(ul.Set(1));
    EXPECT_EQ(Bytes(ul), (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST(UnitAssign, TakesWidthAndBytesOfWiderUnit) {
    CUnitTypeString wide(17);
    wide.SetText("KV_FORMAT_1.01__");
    CUnitTypeString narrow(10);
    // Assign takes the source's width, so the 10-wide field becomes 17 wide.
    narrow.Assign(wide);
    EXPECT_EQ(narrow.Width(), 17);
    EXPECT_EQ(narrow.Length(), 17u);
    EXPECT_EQ(narrow.GetText(), "KV_FORMAT_1.01__");

    CUnitTypeULong ul;
    ul.Set(0x0807060504030201ull);
    CUnitTypeByte b;
    // Assign widens the byte unit to 8 bytes, making it a copy of the ULong's bytes.
    b.Assign(ul);
    EXPECT_EQ(b.Size(), 8u);
    EXPECT_EQ(Bytes(b), Bytes(ul));

    CUnitTypeString copy = wide; // copy construction copies the bytes
    wide.SetText("other");
    EXPECT_EQ(copy.GetText(), "KV_FORMAT_1.01__");
}

TEST(UnitWriteTo, ReturnsNextOffsetAndRefusesShortBuffer) {
    CUnitTypeUInt u;
    u.Set(0x01020304);
    std::vector<uint8_t> buf(6, 0xCC);
    // Offset 2 plus 4 bytes gives a return value of 6.
    EXPECT_EQ(u.WriteTo(buf, 2), 6u);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0xCC, 0xCC, 4, 3, 2, 1}));

    std::vector<uint8_t> shortBuf(5, 0xCC);
    // 2 + 4 is more than the 5 bytes available, so nothing is written.
    EXPECT_EQ(u.WriteTo(shortBuf, 2), 0u);
    EXPECT_EQ(shortBuf, std::vector<uint8_t>(5, 0xCC));
}

TEST(UnitLoad, ShortBufferFailsWithZeros) {
    const uint8_t bytes[3] = {1, 2, 3};
    CUnitTypeUInt u;
    u.Set(0xFFFFFFFF);
    ByteReader r(std::span<const uint8_t>(bytes, 3));
    // Only 3 of the 4 bytes are there; the load fails, marks the reader not ok, and resets the
    // earlier 0xFFFFFFFF to 0.
    EXPECT_FALSE(u.LoadFrom(r));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(u.Get(), 0u);
}

} // namespace
} // namespace corvid
