/*
 * Writes the values of a fresh card into a header and its parameter records, and rebuilds
 * parameter records from header settings. Only models 20 and 30 get recording values; other model
 * codes receive just the fixed fields. None of these functions touch the areas, marks or
 * generation.
 */
#include "tools/InitialSettings.h"

#include "recording/HeaderChoices.h"

namespace corvid {

// The format magic goes into both copies, and the password and card ID are cleared. For model 30,
// the two K-22-only sensitivities are set to 5 after the common choices are applied.
void ResetSettings(CCardHeader& h, uint32_t m) {
    h.formatMagic.SetText(kFormatMagic);
    h.formatMagic2.SetText(kFormatMagic);
    h.historyClass = 0;

    h.modelCode.Set(m);
    h.passwordSet.Set(0);
    h.passwordCode.Set(0);
    h.settings.cardId.SetText("");

    h.paramCount.Set(1);
    h.byte21.Set(0);
    h.byte22.Set(0);
    h.byte139.Set(0);
    h.byte140.Set(0);
    h.bytes141.Set(0);
    h.historyIntervalUnit.Set(0);
    h.historyInterval.Set(0);

    if (m == kModelK21) {
        ApplyChoices(h.settings, kInitialChoicesK21, kInitialSensK21);
    } else if (m == kModelK22) {
        ApplyChoices(h.settings, kInitialChoicesK22, kInitialSensK22);
        h.sensSuddenStart.Set(5);
        h.sensSuddenBrake.Set(5);
    }

    h.batteryMode.Set(0);
    h.offTimerMinutes.Set(0);
    h.settingSource.Set(0);
    h.byte155.Set(0);
    h.byte156.Set(0);
    h.byte157.Set(0);
}

// Model 20 gets resolution 11 and bit rate 10000, and model 30 gets 21 and 15000. Every part is
// set to unit 1, rate 30 and 300 frames before and after. Other models keep their video fields.
void ResetParams(CRecordParams& p, uint8_t number, uint32_t m) {
    p.byte20.Set(1);
    p.byte21.Set(number);
    p.byte22.Set(1);
    p.settingsKind.Set(2);
    if (m == kModelK21 || m == kModelK22) {
        const uint8_t res = m == kModelK21 ? 11 : 21;
        const uint16_t rate = m == kModelK21 ? 10000 : 15000;
        p.contResolution.Set(res);
        p.preResolution.Set(res);
        p.postResolution.Set(res);
        p.contBitrate.Set(rate);
        p.preBitrate.Set(rate);
        p.postBitrate.Set(rate);
        p.contRateUnit.Set(1);
        p.preRateUnit.Set(1);
        p.postRateUnit.Set(1);
        p.contRate.Set(30);
        p.preRate.Set(30);
        p.postRate.Set(30);
        p.preFrames.Set(300);
        p.postFrames.Set(300);
    }
    p.byte79.Set(0);
    p.byte82.Set(0);
    p.byte140.Set(0);
    p.bytes141.Set(0);
}

namespace {

// The first model's bit rate for one part's frame unit and rate; `current` when the
// rate is none the recorder uses.
uint16_t K21Bitrate(uint8_t unit, uint16_t rate, uint16_t current) {
    // Only unit 1 has a table. For example, unit 1 with rate 15 gives 11000, while any other unit
    // gives 14000. An unlisted rate such as 20 keeps `current`.
    if (unit != 1) return 14000;
    switch (rate) {
    case 30: return 10000;
    case 15: return 11000;
    case 10:
    case 5: return 12000;
    case 1: return 14000;
    default: return current;
    }
}

} // namespace

// The rate units and rates are copied before the bit rates are derived, because K21Bitrate reads
// them back from `p`. An unlisted rate falls back to the record's previous bit rate.
void CopyParamsFromHeader(CRecordParams& p, const CCardHeader& h, uint32_t m) {
    const CRecordSettings& s = h.settings;
    if (m == kModelK21 || m == kModelK22) {
        const uint8_t res = m == kModelK21 ? 11 : 21;
        p.contResolution.Set(res);
        p.preResolution.Set(res);
        p.postResolution.Set(res);
        p.contRateUnit.Set(s.contRateUnit.Get());
        p.contRate.Set(s.contRate.Get());
        p.preRateUnit.Set(s.preRateUnit.Get());
        p.preRate.Set(s.preRate.Get());
        p.preFrames.Set(s.preFrames.Get());
        p.postRateUnit.Set(s.postRateUnit.Get());
        p.postRate.Set(s.postRate.Get());
        p.postFrames.Set(s.postFrames.Get());
        if (m == kModelK21) {
            p.contBitrate.Set(K21Bitrate(p.contRateUnit.Get(), p.contRate.Get(), p.contBitrate.Get()));
            p.preBitrate.Set(K21Bitrate(p.preRateUnit.Get(), p.preRate.Get(), p.preBitrate.Get()));
            p.postBitrate.Set(K21Bitrate(p.postRateUnit.Get(), p.postRate.Get(), p.postBitrate.Get()));
        } else {
            p.contBitrate.Set(15000);
            p.preBitrate.Set(15000);
            p.postBitrate.Set(15000);
        }
    }
    // Cleared for every model, including ones whose video fields are left alone.
    p.byte140.Set(0);
    p.bytes141.Set(0);
}

} // namespace corvid
