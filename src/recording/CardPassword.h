// The card password: a number stored in the header as a 16-bit code,
// code = (password * 3 + kPasswordOffset) mod 65536, and shown back as
// (code - kPasswordOffset) div 3. kPasswordOffset is one fixed value used
// wherever the password is stored or checked.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvid {

inline constexpr uint16_t kPasswordOffset = 0x2A5F;

// Decimal value of the text's leading digits, modulo 65536 (0 when none).
uint16_t PasswordValue(std::string_view text);
// The stored code of a password value.
uint16_t PasswordCode(uint16_t value);
// The password value a stored code shows.
uint16_t PasswordFromCode(uint16_t code);
// Whether the password value gives the stored code.
bool PasswordMatches(uint16_t value, uint16_t code);

} // namespace corvid
