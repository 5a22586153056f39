// The play modes of the player, their speed texts and their timer periods, and the
// view mode of the open recording.
#pragma once

#include <cstdint>

namespace corvid {

inline constexpr uint8_t kPlayStopped = 0, kPlayHalf = 1, kPlayNormal = 2, kPlayFast2 = 3, kPlayFast4 = 4,
                         kPlayFast8 = 5, kPlayFast16 = 6;
inline constexpr uint8_t kReverseHalf = 0x10, kReverseNormal = 0x20, kReverseFast2 = 0x30, kReverseFast4 = 0x40,
                         kReverseFast8 = 0x50, kReverseFast16 = 0x60;

// The view mode: which page shows the open recording.
inline constexpr uint8_t kViewModeDrag = 14;   // the picture page (a drag on the picture turns the view)
inline constexpr uint8_t kViewModeHistory = 3; // the history page

// "" (stopped or not a mode), "x0.5", "x1", "x2", "x4", "x8", "x16".
const char* SpeedText(uint8_t mode);
// 2000, 1000, 500, 250, 125, 63 ms for one frame per second (0 when stopped).
uint32_t BasePeriodMs(uint8_t mode);
// X / fps when secondsPerStep == 1 (integer division), else X. Never 0 for a playing
// mode: a rate so high that the division gives 0 ticks every millisecond.
uint32_t TimerPeriodMs(uint8_t mode, uint8_t framesPerSecond, uint16_t secondsPerStep);
bool IsForwardMode(uint8_t mode);
bool IsReverseMode(uint8_t mode);

// The next mode of the fast-forward and fast-reverse buttons: x2 → x4 → x8 → x16 → x2,
// x2 from any other mode.
uint8_t NextFastForward(uint8_t mode);
uint8_t NextFastReverse(uint8_t mode);

} // namespace corvid
