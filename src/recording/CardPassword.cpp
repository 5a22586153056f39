/*
 * Converts password text to its 16-bit header code: leading decimal digits are read modulo 65536,
 * then scaled by 3 and offset, wrapping at 16 bits.
 */
#include "recording/CardPassword.h"

namespace corvid {

uint16_t PasswordValue(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) {
        // Reading stops at the first non-digit, so "12a" gives 12 and "a1" gives 0.
        if (c < '0' || c > '9') break;
        v = (v * 10 + uint32_t(c - '0')) & 0xFFFF;
    }
    return uint16_t(v);
}

uint16_t PasswordCode(uint16_t value) { return uint16_t(uint32_t(value) * 3u + kPasswordOffset); }

uint16_t PasswordFromCode(uint16_t code) { return uint16_t(uint16_t(code - kPasswordOffset) / 3u); }

bool PasswordMatches(uint16_t value, uint16_t code) { return PasswordCode(value) == code; }

} // namespace corvid
