// The card password check made before a card is opened or its settings are
// edited, and the verification of what the user typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "card/CardDevice.h"

namespace corvid {

inline constexpr uint8_t kPasswordNone = 0;     // no password set
inline constexpr uint8_t kPasswordNoCard = 1;   // no usable recorder format
inline constexpr uint8_t kPasswordSet = 8;      // a password is set

inline constexpr const char* kPasswordPrompt = "SDカードのパスワードを入力してください。";
inline constexpr const char* kPasswordWrong = "パスワードが間違っています。";
inline constexpr const char* kNotValidCard = "有効なSDカードではありません。";

// The stored codes of both header copies, kept for the verification.
struct StoredPasswordCodes {
    uint16_t copy1 = 0;
    uint16_t copy2 = 0;
};

// Reads the card as the header load does (both copies, parameter records, the
// checksum). 1 when it fails, when copy 1's model is neither 20 nor 30, or when
// the copies carry different codes; else 8 when either copy has its password flag
// set, 0 otherwise.
uint8_t CheckCardPassword(CCardDevice& device, StoredPasswordCodes& codes);
// As above on the card at path (opened for reading and closed again).
uint8_t CheckCardPassword(const std::string& path, StoredPasswordCodes& codes,
                          const CardSourceResolver& resolver = {});

// Whether the typed text is the password of stored code copy1. A value within
// 1000-9999 must be typed with exactly four characters.
bool VerifyPassword(std::string_view text, uint16_t storedCode1);

} // namespace corvid
