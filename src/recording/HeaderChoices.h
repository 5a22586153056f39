// Applies the record-settings choices to the settings block, a parameter record
// and the header. The choice word w, bit by bit:
//   0-1   recording method (recordMode := (w & 3) + 1)
//   2-3   picture size (0 → 11, 1 → 19, 2 → 20, 3 → 21)
//   4-7   frame rate choice (0-4: 30, 15, 10, 5, 1 per second; 5-6: 2, 1 per
//         minute; 7-8: 12, 6 per hour; 9-15 leave the rates)
//   8-11  event length choice (seconds before / after the trigger)
//   12    sound off
//   13-14 history class (header only)
//   15    history interval (header only)
//   16-18 overwrite off for the continuous, event and history areas
//   19    G-sensor recording off
//   21    beep off
//   22    multi-battery not connected
//   23-25 off-timer choice, 26 setting source (header only, multi-battery connected)
// The sensitivity word s: bits 0-3 form, 4-7 impact, 8-11 start/brake (second
// model: sudden start), 12-15 steering, 16-19 sudden brake (second model).
#pragma once

#include <cstdint>
#include <string_view>

#include "recording/CardHeader.h"
#include "recording/RecordParams.h"
#include "recording/RecordSettings.h"

namespace corvid {

void ApplyChoices(CRecordSettings& settings, uint32_t w, uint32_t s);
void ApplyChoices(CRecordParams& params, uint32_t w, uint32_t s);

// Applies the choices to the header and its settings block, lays out the areas,
// and sets the card ID (UTF-8, stored as CP932, cut to 24 bytes on a character
// boundary), the password (empty text clears it) and the model (index 0 "K-21",
// 1 "K-22", other: not set). Returns false when the card ID cannot be expressed
// in CP932 (the field is then left as it was) or the areas could not be laid out
// (see ComputeAreas); every other choice is applied in any case.
bool ApplyHeaderChoices(CCardHeader& header, uint32_t w, uint32_t s, std::string_view cardIdUtf8,
                        std::string_view passwordText, int modelIndex);

} // namespace corvid
