// The check made when the user picks a card: can it be opened, and is it big enough.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CardSourceResolver.h"

namespace corvid {

// Smallest card the recorder format supports (6 GiB).
inline constexpr uint64_t kMinimumCardBytes = 6442450944ull;

// ProbeCard results.
inline constexpr uint8_t kProbeUsable = 0;
inline constexpr uint8_t kProbeFailed = 1;
inline constexpr uint8_t kProbeTooSmall = 16;

struct ProbeResult {
    uint8_t code = kProbeFailed;
    // For a failure that the user must be told of: the text to show (OK button only);
    // "" otherwise.
    std::string message;
    uint64_t diskSize = 0;
};

// The text shown for an unreadable card at failure point 1..3 with errno err.
std::string ProbeFailureMessage(int point, int err);

ProbeResult ProbeCard(const std::string& path, const CardSourceResolver& resolver = CardSourceResolver());

} // namespace corvid
