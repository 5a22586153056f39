/*
 * Checks how packed choice words become record fields. ApplyChoices fills a settings block or a
 * parameter record, ApplyHeaderChoices fills a whole header, including the card id, password and
 * model code, and the password helpers encode and parse the code. Each test builds a word from the
 * bit-field helpers, presets any fields whose survival matters, applies the choices and compares
 * fields through Get(). The low two bits select the recording mode: 1, 2 and 3 give modes 2, 3 and
 * 4. The tests share no state, since each builds its own records.
 */
#include <gtest/gtest.h>

#include "recording/CardAreas.h"
#include "recording/CardPassword.h"
#include "recording/HeaderChoices.h"

namespace corvid {
namespace {

// Places a rate choice at bit 4, an event-length choice at bit 8 and a resolution choice at bit 2.
constexpr uint32_t Rate(uint32_t r) { return r << 4; }
constexpr uint32_t EventLen(uint32_t e) { return e << 8; }
constexpr uint32_t Res(uint32_t c) { return c << 2; }

TEST(ApplyChoices, TwelvePerHourWithEventChoice3) {
    // Both areas, rate choice 7 and event choice 3: 2 + 0x70 + 0x300 = 0x372.
    const uint32_t w = 2 | Rate(7) | EventLen(3);
    CRecordSettings s;
    ApplyChoices(s, w, 0);
    CRecordParams p;
    ApplyChoices(p, w, 0);
    EXPECT_EQ(s.contRate.Get(), 12);
    EXPECT_EQ(s.contRateUnit.Get(), 3);
    // At a pre and post rate of 1 per unit 1, preFrames and postFrames below come out as 18 and
    // 12.
    EXPECT_EQ(s.preRate.Get(), 1);
    EXPECT_EQ(s.postRate.Get(), 1);
    EXPECT_EQ(s.preRateUnit.Get(), 1);
    EXPECT_EQ(s.postRateUnit.Get(), 1);
    EXPECT_EQ(s.preFrames.Get(), 18);
    EXPECT_EQ(s.postFrames.Get(), 12);
    EXPECT_EQ(s.contBitrate.Get(), 14000); // code 11 at an hourly rate
    EXPECT_EQ(s.recordMode.Get(), 3);
    // The parameter record gets the same video values.
    EXPECT_EQ(p.contRate.Get(), 12);
    EXPECT_EQ(p.contRateUnit.Get(), 3);
    EXPECT_EQ(p.preFrames.Get(), 18);
    EXPECT_EQ(p.postFrames.Get(), 12);
    EXPECT_EQ(p.contBitrate.Get(), 14000);
}

TEST(ApplyChoices, RatesAndBitrates) {
    struct Case {
        uint32_t res, rate;
        uint16_t contRate, preRate;
        uint8_t unit;
        uint16_t bitrate;
        uint8_t code;
    };
    // Columns are the resolution choice, rate choice, expected continuous rate, pre and post rate,
    // rate unit, bit rate and resolution code. In rows with unit 2 or 3, the pre and post rate
    // drops to 1.
    const Case cases[] = {
        {0, 0, 30, 30, 1, 10000, 11}, {0, 1, 15, 15, 1, 11000, 11}, {0, 2, 10, 10, 1, 12000, 11},
        {0, 3, 5, 5, 1, 12000, 11},   {0, 4, 1, 1, 1, 14000, 11},   {0, 5, 2, 1, 2, 14000, 11},
        {0, 6, 1, 1, 2, 14000, 11},   {0, 8, 6, 1, 3, 14000, 11},   {1, 0, 30, 30, 1, 5000, 19},
        {2, 5, 2, 1, 2, 10000, 20},   {3, 1, 15, 15, 1, 15000, 21},
    };
    for (const Case& c : cases) {
        CRecordSettings s;
        ApplyChoices(s, Res(c.res) | Rate(c.rate), 0);
        // Streaming the rate choice names the failing row.
        EXPECT_EQ(s.contRate.Get(), c.contRate) << c.rate;
        EXPECT_EQ(s.preRate.Get(), c.preRate) << c.rate;
        EXPECT_EQ(s.postRate.Get(), c.preRate) << c.rate;
        EXPECT_EQ(s.contRateUnit.Get(), c.unit) << c.rate;
        EXPECT_EQ(s.contBitrate.Get(), c.bitrate) << c.rate;
        EXPECT_EQ(s.preBitrate.Get(), c.bitrate) << c.rate;
        EXPECT_EQ(s.postBitrate.Get(), c.bitrate) << c.rate;
        EXPECT_EQ(s.contResolution.Get(), c.code);
        EXPECT_EQ(s.postResolution.Get(), c.code);
        // event choice 0: 10 s before and after
        EXPECT_EQ(s.preFrames.Get(), c.preRate * 10);
    }
    // Choices 9-15 keep the rates, and with code 11 the bit rates.
    CRecordSettings s;
    // Presets show which fields choice 12 keeps. The rates, the continuous unit and the bit rate
    // survive, while the preset preRateUnit of 9 is reset to 1.
    s.contRate.Set(77); s.preRate.Set(4); s.postRate.Set(3); s.contRateUnit.Set(2);
    s.preRateUnit.Set(9); s.contBitrate.Set(1234);
    ApplyChoices(s, Rate(12) | EventLen(10), 0);
    EXPECT_EQ(s.contRate.Get(), 77);
    EXPECT_EQ(s.contRateUnit.Get(), 2);
    EXPECT_EQ(s.preRateUnit.Get(), 1);
    EXPECT_EQ(s.contBitrate.Get(), 1234);
    // Event choice 10 gives 30 frames per unit of the kept rates: 4 * 30 and 3 * 30.
    EXPECT_EQ(s.preFrames.Get(), 4 * 30);
    EXPECT_EQ(s.postFrames.Get(), 3 * 30);
}

TEST(ApplyChoices, SettingsBlockFlags) {
    CRecordSettings s;
    // The sensor flags start at 0x2101: bits 13, 8 and 0.
    s.sensorFlags.Set(0x2001 | (1 << 8)); // bit 13 set, bit 0 an unrelated flag
    s.batteryFlags.Set(0x80);
    s.carPulseType.Set(9);
    s.byte57.Set(0x57);
    const uint32_t w = 1 /* event only */ | (1u << 12) | (1u << 18) | (1u << 19) | (1u << 21) | (1u << 22);
    ApplyChoices(s, w, 0x4321);
    EXPECT_EQ(s.recordMode.Get(), 2);
    EXPECT_EQ(s.audio.Get(), 2);
    EXPECT_EQ(s.overwriteCont.Get(), 1);  // the mode records no continuous area
    EXPECT_EQ(s.overwriteEvent.Get(), 2);
    EXPECT_EQ(s.overwriteHist.Get(), 1);
    // From 0x2101 the word clears bits 13 and 8, sets bit 10 and keeps unrelated bit 0, giving
    // 0x0401.
    EXPECT_EQ(s.sensorFlags.Get(), 0x0001 | (1 << 10));
    EXPECT_EQ(s.beep.Get(), 0);
    EXPECT_EQ(s.batteryFlags.Get(), 0x80);
    EXPECT_EQ(s.sensForm.Get(), 1);
    EXPECT_EQ(s.sensImpact.Get(), 2);
    EXPECT_EQ(s.sensStartBrake.Get(), 3);
    EXPECT_EQ(s.sensSteering.Get(), 4);
    EXPECT_EQ(s.carPulseType.Get(), 0);
    EXPECT_EQ(s.byte61.Get(), 1);
    EXPECT_EQ(s.byte81.Get(), 1);
    EXPECT_EQ(s.byte57.Get(), 0x57); // preserved
    EXPECT_EQ(s.settingsKind.Get(), 2);

    // With none of the higher bits set, both overwrite fields become 2, the beep becomes 3,
    // battery bit 0 is set (0x80 becomes 0x81) and sensor bits 8 and 10 are set. Clear bits switch
    // these features on.
    ApplyChoices(s, 2, 0);
    EXPECT_EQ(s.overwriteCont.Get(), 2);
    EXPECT_EQ(s.overwriteEvent.Get(), 2);
    EXPECT_EQ(s.sensorFlags.Get(), 0x0001 | (1 << 8) | (1 << 10));
    EXPECT_EQ(s.beep.Get(), 3);
    EXPECT_EQ(s.batteryFlags.Get(), 0x81);
    ApplyChoices(s, 3, 0); // mode 4: neither area
    EXPECT_EQ(s.overwriteCont.Get(), 1);
    EXPECT_EQ(s.overwriteEvent.Get(), 1);
}

TEST(ApplyChoices, ParameterRecordFixedBytes) {
    CRecordParams p;
    // Nonzero presets show that ApplyChoices overwrites these bytes rather than leaving them as
    // they were.
    p.byte21.Set(7); p.byte79.Set(5); p.byte82.Set(5); p.byte140.Set(5); p.bytes141.Set(0x505);
    ApplyChoices(p, 0, 0);
    EXPECT_EQ(p.byte20.Get(), 1);
    EXPECT_EQ(p.byte21.Get(), 1);
    EXPECT_EQ(p.byte22.Get(), 1);
    EXPECT_EQ(p.settingsKind.Get(), 2);
    EXPECT_EQ(p.byte79.Get() | p.byte82.Get() | p.byte140.Get(), 0);
    EXPECT_EQ(p.bytes141.Get(), 0);
}

TEST(CardPassword, RoundTripAndValue) {
    // The code is 3v + kPasswordOffset, cut to 16 bits. The match must fail for v + 1.
    for (uint16_t v : {1000, 1234, 5000, 9999}) {
        const uint16_t code = PasswordCode(v);
        EXPECT_EQ(code, uint16_t(3 * v + kPasswordOffset));
        EXPECT_EQ(PasswordFromCode(code), v);
        EXPECT_TRUE(PasswordMatches(v, code));
        EXPECT_FALSE(PasswordMatches(uint16_t(v + 1), code));
    }
    // PasswordValue reads leading digits, stops at the first non-digit, gives 0 when there are
    // none and keeps the value modulo 65536, so 65537 becomes 1.
    EXPECT_EQ(PasswordValue("1234"), 1234);
    EXPECT_EQ(PasswordValue("12ab"), 12);
    EXPECT_EQ(PasswordValue("x12"), 0);
    EXPECT_EQ(PasswordValue("65537"), 1);
    EXPECT_EQ(PasswordValue("123456789012"), uint16_t(123456789012ull % 65536));
}

// contStart and histEnd are the bounds from which ApplyHeaderChoices places the history area.
// Model 30 is the starting model code.
CCardHeader StandardHeader() {
    CCardHeader h;
    h.contStart.Set(kStandardFirstDataSector);
    h.histEnd.Set(7'000'000);
    h.modelCode.Set(30);
    return h;
}

TEST(ApplyHeaderChoices, AppliesEveryPart) {
    CCardHeader h = StandardHeader();
    h.byte21.Set(4); h.byte139.Set(4); h.byte155.Set(4); h.bytes141.Set(4);
    // both areas, history class 0, interval 1, multi-battery connected, off-timer 120, DIP
    const uint32_t w = 2 | Rate(0) | (0u << 13) | (1u << 15) | (3u << 23) | (1u << 26);
    ASSERT_TRUE(ApplyHeaderChoices(h, w, 0x53, "カードA", "1234", 1));
    EXPECT_EQ(h.paramCount.Get(), 1);
    EXPECT_EQ(h.byte21.Get() | h.byte22.Get() | h.byte139.Get() | h.byte155.Get(), 0);
    EXPECT_EQ(h.bytes141.Get(), 0);
    EXPECT_EQ(h.settings.recordMode.Get(), 3);
    EXPECT_EQ(h.batteryMode.Get(), 2);
    EXPECT_EQ(h.offTimerMinutes.Get(), 120);
    EXPECT_EQ(h.settingSource.Get(), 1);
    EXPECT_EQ(h.historyInterval.Get(), 1);
    EXPECT_EQ(h.historyIntervalUnit.Get(), 0);
    EXPECT_EQ(h.historyClass, 0);
    // 12 h at two pictures per second
    EXPECT_EQ(h.histStart.Get(), 7'000'001u - 24 * 3600);
    EXPECT_EQ(h.contStart.Get(), kStandardFirstDataSector);
    // CP932 of "カードA": 83 4A 81 5B 83 68 41
    EXPECT_EQ(h.settings.cardId.GetText(), std::string("\x83\x4A\x81\x5B\x83\x68\x41"));
    EXPECT_EQ(h.passwordSet.Get(), 1);
    EXPECT_EQ(h.passwordCode.Get(), uint16_t(1234 * 3 + kPasswordOffset));
    EXPECT_EQ(h.modelCode.Get(), 30u);
    EXPECT_EQ(h.sensSuddenStart.Get(), 0); // form 3 only

    // Second-model sensitivities, no password, model index 0, multi-battery off.
    ASSERT_TRUE(ApplyHeaderChoices(h, 3 | (1u << 22), 0x95743, "", "", 0));
    EXPECT_EQ(h.paramCount.Get(), 0);
    EXPECT_EQ(h.sensSuddenStart.Get(), 7);
    EXPECT_EQ(h.sensSuddenBrake.Get(), 9);
    EXPECT_EQ(h.passwordSet.Get(), 0);
    EXPECT_EQ(h.passwordCode.Get(), 0);
    EXPECT_EQ(h.settings.cardId.GetText(), "");
    EXPECT_EQ(h.modelCode.Get(), 20u);
    EXPECT_EQ(h.batteryMode.Get() | h.settingSource.Get(), 0);
    EXPECT_EQ(h.offTimerMinutes.Get(), 0);
    ASSERT_TRUE(ApplyHeaderChoices(h, 0, 0, "", "", 5));
    EXPECT_EQ(h.modelCode.Get(), 255u);
}

TEST(ApplyHeaderChoices, CardIdIsCutOnACharacterBoundary) {
    CCardHeader h = StandardHeader();
    // 23 ASCII bytes and one double-byte character: only the ASCII part fits in 24.
    ASSERT_TRUE(ApplyHeaderChoices(h, 0, 0, std::string(23, 'a') + "カ", "", 0));
    EXPECT_EQ(h.settings.cardId.GetText(), std::string(23, 'a'));
    h.settings.cardId.SetText("old");
    // A character with no CP932 form makes the call return false, and the earlier card id stays.
    EXPECT_FALSE(ApplyHeaderChoices(h, 0, 0, "\xF0\x9F\x98\x80", "", 0)); // not expressible in CP932
    EXPECT_EQ(h.settings.cardId.GetText(), "old");
}

} // namespace
} // namespace corvid

namespace corvid {
namespace {

// The words of a freshly prepared card mean: both areas, 30 per second, 10 s + 10 s,
// sound on, overwrite on everywhere, G-sensor on, beep on, no multi-battery,
// sensitivity 5, picture size 11 (first model) or 21 (second model).
TEST(ApplyChoices, FreshCardWords) {
    struct Case {
        uint32_t w, s;
        uint8_t code, form;
        uint16_t bitrate;
    };
    // The two words differ only by Res(3) (0xE = 2 | Res(3)), which gives code 21 and 15000
    // instead of 11 and 10000, as in the RatesAndBitrates table.
    for (const Case& c : {Case{0x01400002, 0x5552, 11, 2, 10000}, Case{0x0140000E, 0x5553, 21, 3, 15000}}) {
        CRecordSettings s;
        ApplyChoices(s, c.w, c.s);
        EXPECT_EQ(s.recordMode.Get(), 3);
        EXPECT_EQ(s.contResolution.Get(), c.code);
        EXPECT_EQ(s.contBitrate.Get(), c.bitrate);
        EXPECT_EQ(s.contRate.Get(), 30);
        EXPECT_EQ(s.preFrames.Get(), 300);
        EXPECT_EQ(s.postFrames.Get(), 300);
        EXPECT_EQ(s.audio.Get(), 1);
        // A total of 6 means each overwrite field is 2, the value that SettingsBlockFlags shows
        // for a cleared bit.
        EXPECT_EQ(s.overwriteCont.Get() + s.overwriteEvent.Get() + s.overwriteHist.Get(), 6);
        EXPECT_EQ(s.sensorFlags.Get(), (1 << 8) | (1 << 10));
        EXPECT_EQ(s.beep.Get(), 3);
        EXPECT_EQ(s.batteryFlags.Get(), 0);
        EXPECT_EQ(s.sensForm.Get(), c.form);
        // A total of 15 means each of the three sensitivities is 5.
        EXPECT_EQ(s.sensImpact.Get() + s.sensStartBrake.Get() + s.sensSteering.Get(), 15);
    }
}

} // namespace
} // namespace corvid
