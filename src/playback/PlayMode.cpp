/*
 * Maps the forward modes 1 to 6 and the reverse modes 0x10 to 0x60 to one shared speed step, which
 * indexes the speed texts and base timer periods; the fast buttons cycle their modes through x2 to
 * x16.
 */
#include "playback/PlayMode.h"

namespace corvid {

namespace {

// Speed step 1 … 6 of a mode (half, normal, x2, x4, x8, x16), 0 for none.
int SpeedStep(uint8_t mode) {
    if (IsForwardMode(mode)) return mode;
    // A reverse mode keeps its step in the high nibble: 0x30 >> 4 = 3, the x2 step.
    if (IsReverseMode(mode)) return mode >> 4;
    return 0;
}

} // namespace

bool IsForwardMode(uint8_t mode) {
    return mode >= kPlayHalf && mode <= kPlayFast16;
}

bool IsReverseMode(uint8_t mode) {
    return (mode & 0x0F) == 0 && mode >= kReverseHalf && mode <= kReverseFast16;
}

const char* SpeedText(uint8_t mode) {
    static const char* const texts[] = {"", "x0.5", "x1", "x2", "x4", "x8", "x16"};
    return texts[SpeedStep(mode)];
}

uint32_t BasePeriodMs(uint8_t mode) {
    static const uint32_t periods[] = {0, 2000, 1000, 500, 250, 125, 63};
    return periods[SpeedStep(mode)];
}

uint32_t TimerPeriodMs(uint8_t mode, uint8_t framesPerSecond, uint16_t secondsPerStep) {
    const uint32_t x = BasePeriodMs(mode);
    if (x == 0 || secondsPerStep != 1 || framesPerSecond == 0) return x;
    // At one second per step, the normal 1000 ms at 25 fps gives 40 ms, while x16 at 100 fps gives
    // 63 / 100 = 0, raised to 1.
    const uint32_t period = x / framesPerSecond;
    return period == 0 ? 1 : period;
}

uint8_t NextFastForward(uint8_t mode) {
    return mode >= kPlayFast2 && mode < kPlayFast16 ? uint8_t(mode + 1) : kPlayFast2;
}

uint8_t NextFastReverse(uint8_t mode) {
    return IsReverseMode(mode) && mode >= kReverseFast2 && mode < kReverseFast16 ? uint8_t(mode + 0x10)
                                                                                  : kReverseFast2;
}

} // namespace corvid
