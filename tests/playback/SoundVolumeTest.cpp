// Volume in hundredths of a decibel applied to 8-bit and 16-bit samples.
#include <gtest/gtest.h>

#include <vector>

#include "playback/SoundVolume.h"

namespace corvid::test {
namespace {

struct GainCase {
    int volume;
    std::vector<uint8_t> in8, out8;       // unsigned 8-bit around 128
    std::vector<int16_t> in16, out16;     // signed 16-bit around 0
};

// Each case runs one gain over both sample widths, and the results show that scaled values are
// rounded to the nearest step. At -2000 the gain is 0.1: 228 is 100 above the 8-bit centre 128 and
// becomes 138, 255 (127 above) becomes 128 + 12.7 = 141, and 0 becomes 128 - 12.8 = 115. In 16
// bits 32767 becomes 3277 and -32768 becomes -3277. At -600, 1000 times 0.501 gives 501.
TEST(SoundVolume, GainScalesSamplesAroundTheirSilence) {
    // -2000 = -20 dB = a tenth; -600 = -6 dB = 0.501; 0 = unchanged; -10000 = silence.
    const std::vector<GainCase> cases = {
        {0, {228, 28, 255, 0}, {228, 28, 255, 0}, {1000, -1000, 32767, -32768}, {1000, -1000, 32767, -32768}},
        {-2000, {228, 28, 255, 0}, {138, 118, 141, 115}, {1000, -1000, 32767, -32768}, {100, -100, 3277, -3277}},
        {-600, {228, 28}, {178, 78}, {1000, -1000}, {501, -501}},
        {-10000, {228, 28, 255, 0}, {128, 128, 128, 128}, {1000, -1000}, {0, 0}},
        {-12000, {228}, {128}, {1000}, {0}},
        {300, {228}, {228}, {1000}, {1000}},   // above full volume counts as full
    };
    // The 8-bit bytes are scaled in place on a copy, so the case table stays unchanged for the
    // 16-bit half.
    for (const GainCase& c : cases) {
        const double gain = GainOfVolume(c.volume);
        std::vector<uint8_t> b8 = c.in8;
        ApplyGain(b8.data(), b8.size(), 8, gain);
        EXPECT_EQ(b8, c.out8) << c.volume;
        std::vector<uint8_t> b16;
        // Each signed sample is packed low byte first, since ApplyGain takes 16-bit samples as a
        // plain byte buffer.
        for (int16_t s : c.in16) {
            b16.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
            b16.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
        ApplyGain(b16.data(), b16.size(), 16, gain);
        std::vector<int16_t> s16;
        // The bytes are read back in pairs, low byte first, to compare against the expected signed
        // values.
        for (size_t i = 0; i + 1 < b16.size(); i += 2)
            s16.push_back(static_cast<int16_t>(b16[i] | (b16[i + 1] << 8)));
        EXPECT_EQ(s16, c.out16) << c.volume;
    }
    // These are the centres that the 8-bit and 16-bit cases above scale around.
    EXPECT_EQ(SilenceByte(8), 0x80);
    EXPECT_EQ(SilenceByte(16), 0x00);
}

} // namespace
} // namespace corvid::test
