#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

namespace corvid {
namespace {

TEST(TextEncoding, JapaneseRoundTrip) {
    const std::string utf8 = "日本語ｱ～①テスト";
    auto cp932 = Utf8ToCp932(utf8);
    ASSERT_TRUE(cp932.has_value());
    // 日 93 FA, 本 96 7B, 語 8C EA, half-width ｱ B1, ～ 81 60, ① 87 40 (an NEC extension)
    EXPECT_EQ(cp932->substr(0, 11), "\x93\xFA\x96\x7B\x8C\xEA\xB1\x81\x60\x87\x40");
    EXPECT_EQ(Cp932ToUtf8(*cp932), utf8);
    EXPECT_EQ(Utf8ToCp932("ABC 123").value(), "ABC 123");
    EXPECT_EQ(Cp932ToUtf8(""), "");
}

TEST(TextEncoding, UnconvertibleCharacterFails) {
    EXPECT_FALSE(Utf8ToCp932("日本한").has_value());
    EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80").has_value()); // emoji
    EXPECT_FALSE(Utf8ToCp932("A\xC3").has_value());            // truncated UTF-8
}

TEST(TextEncoding, InvalidCp932BytesBecomeReplacementCharacter) {
    EXPECT_EQ(Cp932ToUtf8("A\x80" "B"), "A\xEF\xBF\xBD" "B");
    EXPECT_EQ(Cp932ToUtf8("C\x81"), "C\xEF\xBF\xBD"); // lead byte at the end
}

} // namespace
} // namespace corvid
