// Card and backup text fields are CP932 (Shift-JIS); the program works in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvid {

// CP932 bytes → UTF-8. Bytes that are not valid CP932 become U+FFFD; never fails.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 → CP932 bytes; nullopt when the text holds a character CP932 cannot express
// or is not valid UTF-8.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

} // namespace corvid
