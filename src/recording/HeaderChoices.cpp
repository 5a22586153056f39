/*
 * Turns the choice word w and sensitivity word s into field values on a settings block, a
 * parameter record and a card header. ApplyVideoChoices sets the picture size, frame rates, bit
 * rates and event frame counts that both the settings block and the parameter record carry.
 * ApplyHeaderChoices runs the settings-block choices, sets the header's own fields, lays out the
 * areas, and stores the card ID, password code and model code. Inside ApplyVideoChoices the order
 * matters: the bit rate depends on the size code, and event frame counts depend on the rates just
 * set.
 */
#include "recording/HeaderChoices.h"

#include <optional>
#include <string>

#include "platform/TextEncoding.h"
#include "recording/CardAreas.h"
#include "recording/CardPassword.h"

namespace corvid {

namespace {

// Indexed by w bits 2-3.
constexpr uint8_t kResolutionCodes[4] = {11, 19, 20, 21};

struct EventLength {
    uint16_t before;
    uint16_t after;
};
// Indexed by w bits 8-11, giving seconds before and after the trigger. Choices 11-15 repeat the
// 10/10 entry.
constexpr EventLength kEventLengths[16] = {
    {10, 10}, {12, 8},  {15, 5},  {18, 12}, {20, 10}, {20, 20}, {25, 15}, {30, 10},
    {30, 20}, {25, 25}, {30, 30}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10},
};

// Indexed by w bits 23-25.
constexpr uint16_t kOffTimerMinutes[8] = {0, 30, 60, 120, 180, 240, 360, 720};

// Bit rate for a picture size code and rate choice; nullopt leaves the value.
std::optional<uint16_t> BitrateFor(uint8_t code, unsigned rateChoice) {
    // Of the codes in kResolutionCodes, 19-21 fix the bit rate whatever the rate choice; only 11
    // uses the rate table. For example, code 11 with rate 6 gives 14000, and with rate 9 gives
    // nullopt.
    switch (code) {
    case 19: return 5000;
    case 20: return 10000;
    case 21: return 15000;
    default: break;
    }
    if (rateChoice == 0) return 10000;
    if (rateChoice == 1) return 11000;
    if (rateChoice <= 3) return 12000;
    if (rateChoice <= 8) return 14000;
    return std::nullopt;
}

// Steps shared by the settings block and the parameter record.
template <class T> void ApplyVideoChoices(T& t, uint32_t w) {
    t.settingsKind.Set(2);

    const uint8_t code = kResolutionCodes[(w >> 2) & 3];
    t.contResolution.Set(code);
    t.preResolution.Set(code);
    t.postResolution.Set(code);

    const unsigned rate = (w >> 4) & 0xF;
    // Rate choices 9-15 match no branch and leave the rates and contRateUnit as they were.
    if (rate <= 4) {
        constexpr uint16_t perSecond[5] = {30, 15, 10, 5, 1};
        t.contRate.Set(perSecond[rate]);
        t.preRate.Set(perSecond[rate]);
        t.postRate.Set(perSecond[rate]);
        t.contRateUnit.Set(1);
    } else if (rate <= 6) {
        t.contRate.Set(rate == 5 ? 2 : 1);
        t.preRate.Set(1);
        t.postRate.Set(1);
        t.contRateUnit.Set(2);
    } else if (rate <= 8) {
        t.contRate.Set(rate == 7 ? 12 : 6);
        t.preRate.Set(1);
        t.postRate.Set(1);
        t.contRateUnit.Set(3);
    }
    t.preRateUnit.Set(1);
    t.postRateUnit.Set(1);

    if (std::optional<uint16_t> br = BitrateFor(code, rate)) {
        t.contBitrate.Set(*br);
        t.preBitrate.Set(*br);
        t.postBitrate.Set(*br);
    }

    const EventLength len = kEventLengths[(w >> 8) & 0xF];
    // Event frame counts are rate times seconds. For example, 15 per second with choice 2 (15 s
    // before, 5 s after) gives 225 pre and 75 post frames.
    t.preFrames.Set(uint16_t(unsigned(t.preRate.Get()) * len.before));
    t.postFrames.Set(uint16_t(unsigned(t.postRate.Get()) * len.after));
}

uint16_t WithBit(uint16_t v, unsigned bit, bool on) {
    return on ? uint16_t(v | (1u << bit)) : uint16_t(v & ~(1u << bit));
}

// Cuts CP932 bytes to at most n bytes without splitting a double-byte character.
std::string CutCp932(std::string text, size_t n) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = uint8_t(text[i]);
        // A CP932 lead byte (0x81-0x9F or 0xE0-0xFC) starts a two-byte character. A character that
        // would cross n is dropped along with everything after it. For example, "a" followed by
        // one two-byte character keeps 3 bytes with n = 3, but only "a" with n = 2.
        const size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (i + len > n) break;
        i += len;
    }
    text.resize(i < text.size() ? i : text.size());
    return text;
}

} // namespace

void ApplyChoices(CRecordSettings& st, uint32_t w, uint32_t s) {
    ApplyVideoChoices(st, w);
    const uint8_t mode = uint8_t((w & 3) + 1);
    st.recordMode.Set(mode);

    st.audio.Set((w & (1u << 12)) ? 2 : 1);
    // Mode 2 or 4 (bit 0 clear) forces overwriteCont to 1, and mode 1 or 4 (bit 1 clear) forces
    // overwriteEvent to 1, whatever bits 16-17 say.
    st.overwriteCont.Set(((w & (1u << 16)) || !(mode & 1)) ? 1 : 2);
    st.overwriteEvent.Set(((w & (1u << 17)) || !(mode & 2)) ? 1 : 2);
    st.overwriteHist.Set((w & (1u << 18)) ? 1 : 2);

    uint16_t flags = st.sensorFlags.Get();
    // Sensor flag bit 8 is on unless w bit 19 is set. Bit 10 is always set, bit 13 always cleared,
    // and the other bits are kept.
    flags = WithBit(flags, 8, !(w & (1u << 19)));
    flags = WithBit(flags, 10, true);
    flags = WithBit(flags, 13, false);
    st.sensorFlags.Set(flags);

    st.beep.Set((w & (1u << 21)) ? 0 : 3);
    // Battery flag bit 0 is the inverse of w bit 22; the other bits are kept.
    st.batteryFlags.Set(uint8_t(WithBit(st.batteryFlags.Get(), 0, !(w & (1u << 22)))));

    st.sensForm.Set(uint8_t(s & 0xF));
    st.sensImpact.Set(uint8_t((s >> 4) & 0xF));
    st.sensStartBrake.Set(uint8_t((s >> 8) & 0xF));
    st.sensSteering.Set(uint8_t((s >> 12) & 0xF));

    st.byte61.Set(1);
    st.bytes64.Set(0);
    st.byte79.Set(0);
    st.byte81.Set(1);
    st.byte82.Set(0);
    st.byte85.Set(0);
    st.carPulseType.Set(0);
    st.byte89.Set(0);
}

// The parameter record gets the shared video choices plus fixed bytes. The mode, sound, overwrite
// and sensor choices are written only to the settings block.
void ApplyChoices(CRecordParams& p, uint32_t w, uint32_t s) {
    p.byte20.Set(1);
    p.byte21.Set(1);
    p.byte22.Set(1);
    ApplyVideoChoices(p, w);
    p.byte79.Set(0);
    p.byte82.Set(0);
    p.byte140.Set(0);
    p.bytes141.Set(0);
}

bool ApplyHeaderChoices(CCardHeader& h, uint32_t w, uint32_t s, std::string_view cardIdUtf8,
                        std::string_view passwordText, int modelIndex) {
    bool ok = true;
    // One parameter record, unless bits 0-1 are 3 (mode 4), which gives none.
    h.paramCount.Set((w & 3) != 3 ? 1 : 0);
    h.byte21.Set(0);
    h.byte22.Set(0);

    ApplyChoices(h.settings, w, s);

    // With bit 22 set, the battery mode, off-timer and setting source are zeroed, and bits 23-26
    // are not read.
    if (w & (1u << 22)) {
        h.batteryMode.Set(0);
        h.offTimerMinutes.Set(0);
        h.settingSource.Set(0);
    } else {
        h.batteryMode.Set(2);
        h.offTimerMinutes.Set(kOffTimerMinutes[(w >> 23) & 7]);
        h.settingSource.Set(uint8_t((w >> 26) & 1));
    }
    h.byte155.Set(0);
    h.byte156.Set(0);
    h.byte157.Set(0);

    // The sudden-start and sudden-brake fields are set only when the form nibble is 3, taken from
    // s bits 8-11 and 16-19.
    if ((s & 0xF) == 3) {
        h.sensSuddenStart.Set(uint8_t((s >> 8) & 0xF));
        h.sensSuddenBrake.Set(uint8_t((s >> 16) & 0xF));
    }

    h.historyInterval.Set(uint16_t((w >> 15) & 1));
    h.historyIntervalUnit.Set(0);
    h.historyClass = uint8_t((w >> 13) & 3);

    // Areas are laid out from the continuous start, or the event start when that is 0, up to the
    // current history end.
    const uint32_t first = h.contStart.Get() != 0 ? h.contStart.Get() : h.eventStart.Get();
    if (!ComputeAreas(h, first, h.histEnd.Get())) ok = false;

    // If the conversion fails, the card ID is left unchanged and the result becomes false, but the
    // later steps still run.
    if (std::optional<std::string> id = Utf8ToCp932(cardIdUtf8))
        h.settings.cardId.SetText(CutCp932(std::move(*id), h.settings.cardId.Length()));
    else
        ok = false;

    // Any non-empty text sets a password, even text with no leading digits, whose value is then 0.
    if (!passwordText.empty()) {
        h.passwordSet.Set(1);
        h.passwordCode.Set(PasswordCode(PasswordValue(passwordText)));
    } else {
        h.passwordSet.Set(0);
        h.passwordCode.Set(0);
    }

    h.byte139.Set(0);
    h.byte140.Set(0);
    h.bytes141.Set(0);

    // Index 0 stores 20, index 1 stores 30, and any other index stores 255.
    const uint32_t model = modelIndex == 0 ? 20 : modelIndex == 1 ? 30 : 255;
    if (h.modelCode.Get() != model) h.modelCode.Set(model);
    return ok;
}

} // namespace corvid
