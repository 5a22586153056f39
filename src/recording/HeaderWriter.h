// Writing the header back: copy 1 goes to both header positions (S and L), and
// each parameter record i of copy 1 to S+1+i and L-1-i.
#pragma once

#include <cstdint>

#include "card/CardDevice.h"
#include "recording/CardHeaderState.h"

namespace corvid {

// Recomputes each parameter record's checksum and the header's checksum, then
// writes, each from a zeroed 512-byte buffer: header copy 1 to S, then to L, then
// parameter record i to S+1+i, then to L-1-i, for i < paramCount. Stops at the
// first write that returns kWriteProtected or kWriteNotOpen and returns that code;
// a write that fails otherwise does not stop the sequence, and the result is then
// kWriteFailed. Nothing is written (kWriteFailed) when the state holds no loaded
// positions (S = 0 or L <= S + 2 * paramCount) or fewer parameter records than
// paramCount.
uint8_t WriteHeader(CCardDevice& device, CardHeaderState& state);

} // namespace corvid
