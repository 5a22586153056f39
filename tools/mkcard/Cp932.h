// Card texts are CP932 (Shift-JIS) bytes; the scenario gives UTF-8.
#pragma once

#include <optional>
#include <string>

namespace corvid::mkcard {

// UTF-8 → CP932 bytes; nullopt when a character has no CP932 form.
std::optional<std::string> ToCp932(const std::string& utf8);

}  // namespace corvid::mkcard
