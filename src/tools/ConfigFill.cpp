// CConfigLogic: filling the controls from the header, the two words and the change test.
#include <algorithm>
#include <string>

#include "platform/TextEncoding.h"
#include "recording/CardPassword.h"
#include "tools/ConfigLogic.h"
#include "tools/SelfAdjIni.h"

namespace corvid {

namespace {

// Bit 20 follows the self-adjust box, which lives in selfadj.ini. RecordsChanged masks it out, so
// ticking only that box does not rewrite the header.
constexpr uint32_t kSelfAdjustBit = 1u << 20;

// Seconds before and after the trigger; the position in kPresets is the event-time combo's index.
struct Preset {
    int before;
    int after;
};
constexpr Preset kPresets[11] = {{10, 10}, {12, 8},  {15, 5},  {18, 12}, {20, 10}, {20, 20},
                                 {25, 15}, {30, 10}, {30, 20}, {25, 25}, {30, 30}};

// Out-of-range selections are pulled into the list, so 12 on an 11-item list becomes 10. The
// control is also re-enabled.
void SetList(ComboControl& c, const std::vector<std::string>& items, int selection) {
    c.items = items;
    c.selection = std::clamp(selection, 0, int(items.size()) - 1);
    c.enabled = true;
}

// A negative selection packs as index 0.
uint32_t Sel(const ComboControl& c) { return uint32_t(std::max(c.selection, 0)); }

int MethodIndex(uint8_t recordMode) { return recordMode == 1 ? 0 : recordMode == 2 ? 1 : 2; }

// Code 20 gives 1, code 21 gives 2, and anything else gives 0. On K-22 the choice word stores this
// index plus one.
int ResolutionIndex(uint8_t code) { return code == 20 ? 1 : code == 21 ? 2 : 0; }

// Units 2 and 3 map onto indices 5-8. Any other unit goes by thresholds: n=12 gives 2 and n=3
// gives 4.
int RateIndex(uint8_t unit, uint16_t n) {
    if (unit == 2) return n >= 2 ? 5 : 6;
    if (unit == 3) return n >= 12 ? 7 : 8;
    if (n >= 30) return 0;
    if (n >= 15) return 1;
    if (n >= 10) return 2;
    if (n >= 5) return 3;
    return 4;
}

// Seconds before and after the trigger select the preset that shows the same pair.
int PresetIndex(const CRecordSettings& st) {
    // A zero rate takes the frame count as seconds, avoiding a division by zero. For example, 150
    // frames at rate 15 is 10 s.
    auto seconds = [](uint16_t frames, uint16_t rate) { return rate == 0 ? int(frames) : int(frames / rate); };
    const int before = seconds(st.preFrames.Get(), st.preRate.Get());
    const int after = seconds(st.postFrames.Get(), st.postRate.Get());
    // A 10-second lead always selects preset 0, whatever follows the trigger. Unmatched pairs also
    // fall back to 0.
    if (before == 10) return 0;
    for (int i = 0; i < 11; ++i)
        if (kPresets[i].before == before && kPresets[i].after == after) return i;
    return 0;
}

// Any minute count not listed, zero included, selects index 0.
int OffTimerIndex(uint16_t minutes) {
    switch (minutes) {
    case 30: return 1;
    case 60: return 2;
    case 120: return 3;
    case 180: return 4;
    case 240: return 5;
    case 360: return 6;
    case 720: return 7;
    default: return 0;
    }
}

std::string ModelText(uint32_t code) {
    if (code == kModelK21) return "K-21";
    if (code == kModelK22) return "K-22";
    return settings_text::kUnsupportedModel;
}

} // namespace

// A valid override beats the header's model. Without one, an unknown header code is filled as K-22
// and flagged unsupported, which makes Load return false. cardModel always keeps the header's own
// model.
bool CConfigLogic::Load(const CCardHeader& header, const ConfigInputs& in) {
    inputs = in;
    controls = SettingsControls{};
    const uint32_t headerModel = header.modelCode.Get();
    cardModel = headerModel == kModelK21 ? 0 : headerModel == kModelK22 ? 1 : -1;
    unsupported_ = false;
    if (in.modelOverride == kModelK21 || in.modelOverride == kModelK22) {
        modelCode = in.modelOverride;
    } else if (cardModel >= 0) {
        modelCode = headerModel;
    } else {
        modelCode = kModelK22;
        unsupported_ = true;
    }

    const CRecordSettings& st = header.settings;
    const int method = MethodIndex(st.recordMode.Get());
    const int resolution = ResolutionIndex(st.contResolution.Get());
    int rate = RateIndex(st.contRateUnit.Get(), st.contRate.Get());
    if (method == 1) rate = std::min(rate, kPerSecondRates - 1); // the event-only list has no slower rates
    const int preset = PresetIndex(st);
    const int audio = st.audio.Get() == 1 ? 0 : 1;
    const int historyTime = header.historyClass == 1 ? 1 : header.historyClass == 2 ? 2 : 0;
    // Index 1 only for unit 0 with interval 1; every other pair shows index 0.
    const int historyRate = header.historyIntervalUnit.Get() == 0 && header.historyInterval.Get() == 1 ? 1 : 0;
    const int owCont = st.overwriteCont.Get() == 1 ? 1 : 0;
    const int owEvent = st.overwriteEvent.Get() == 1 ? 1 : 0;
    const int owHist = st.overwriteHist.Get() == 1 ? 1 : 0;
    // Beep, G-sensor and battery use inverted indices: a set flag gives 0. A G-sensor index of 1
    // is what SensitivityWord reads as off.
    const int beep = st.beep.Get() != 0 ? 0 : 1;
    const int gSensor = (st.sensorFlags.Get() & 0x100) ? 0 : 1;
    const int battery = (st.batteryFlags.Get() & 1) ? 0 : 1;
    const int offTimer = OffTimerIndex(header.offTimerMinutes.Get());
    const int source = header.settingSource.Get() != 0 ? 1 : 0;

    // The selections of combos that show "---" are held here.
    rememberedChoices = uint32_t(method) | uint32_t(IsK22() ? resolution + 1 : 0) << 2 | uint32_t(rate) << 4 |
                        uint32_t(preset) << 8 | uint32_t(owCont) << 16 | uint32_t(owEvent) << 17 |
                        uint32_t(offTimer) << 23 | uint32_t(source) << 26;

    // The word above stores the loaded indices at their choice-word positions for the fallbacks.
    // For example, method 1, K-22 resolution 0, rate 3 and preset 2 give 1|1<<2|3<<4|2<<8 = 0x235.
    SettingsControls& c = controls;
    SetList(c.recordMethod, settings_items::RecordMethod(), method);
    if (IsK22()) SetList(c.resolution, settings_items::Resolution(), resolution);
    FillFrameRateList(method == 1);
    // The list is filled for the method first, then the rate is capped to its length.
    c.frameRate.selection = std::min(rate, int(c.frameRate.items.size()) - 1);
    SetList(c.eventTime, settings_items::EventTime(), preset);
    SetList(c.overwriteCont, settings_items::OnOff(), owCont);
    SetList(c.overwriteEvent, settings_items::OnOff(), owEvent);
    // Runs after the overwrite combos hold their loaded selections, so the rules act on them.
    ApplyMethodRules(2, method); // from "both" (nothing excluded) to the loaded method
    SetList(c.audio, settings_items::OnOff(), audio);
    SetList(c.historyTime, settings_items::HistoryTime(), historyTime);
    SetList(c.historyRate, settings_items::HistoryRate(), historyRate);
    SetList(c.overwriteHist, settings_items::OnOff(), owHist);
    SetList(c.beep, settings_items::OnOff(), beep);

    c.cardId.text = Cp932ToUtf8(st.cardId.GetText());
    // Shown as the decimal value behind the stored code only when the set flag is nonzero.
    c.password.text = header.passwordSet.Get() != 0 ? std::to_string(PasswordFromCode(header.passwordCode.Get())) : "";

    // A date-time in time.ini ticks the box. Without one, the pickers show the given now, or else
    // the clock.
    if (std::optional<LocalDateTime> t = ReadTimeIni(in.configFiles.get())) {
        c.setDateTime.checked = true;
        c.dateTime = *t;
    } else {
        c.setDateTime.checked = false;
        c.dateTime = in.now ? *in.now : LocalDateTime::Now();
    }

    SetList(c.model, settings_items::Model(), ModelIndex());
    c.cardModel = ModelText(headerModel);
    SetList(c.gSensor, settings_items::GSensor(), gSensor);
    SetList(c.battery, settings_items::Battery(), battery);
    SetList(c.offTimer, settings_items::OffTimer(), offTimer);
    SetList(c.settingSource, settings_items::SettingSource(), source);
    // When the battery flag bit is clear (index 1), the battery rules run as not connected.
    if (battery == 1) ApplyBatteryRules(false);
    c.selfAdjust.checked = SelfAdjIniExists(in.configFiles.get());
    // time.ini and selfadj.ini are written through the card's mounted file system only:
    // without a writable config folder (an image file, a card whose file-system
    // partition is not mounted) the boxes show what the card holds but cannot be changed,
    // and neither can the date-time that time.ini holds.
    const bool writable = !in.WritableConfigRoot().empty();
    c.setDateTime.enabled = writable;
    c.selfAdjust.enabled = writable;
    c.pickersEnabled = c.setDateTime.checked && writable;

    // Sensitivities.
    const int form = st.sensForm.Get();
    const int impact = st.sensImpact.Get();
    const int steering = st.sensSteering.Get();
    const int suddenStart = header.sensSuddenStart.Get();
    const int suddenBrake = header.sensSuddenBrake.Get();
    // Form 3 with impact, steering, sudden start and sudden brake all at 4 counts as simple. On
    // K-22 the common slider then takes 4; a non-simple K-22 card puts it at 5.
    const bool simple =
        form == 2 || (form == 3 && impact == steering && steering == suddenStart && suddenStart == suddenBrake);
    // The layout for the model is done before any slider position is set.
    LayoutForModel();
    if (IsK22()) {
        SetSliderPosition(c.sensCommon, simple ? impact : 5);
        SetSliderPosition(c.sensStartBrake, suddenStart);
    } else {
        SetSliderPosition(c.sensCommon, impact);
        SetSliderPosition(c.sensStartBrake, st.sensStartBrake.Get());
    }
    SetSliderPosition(c.sensImpact, impact);
    SetSliderPosition(c.sensSteering, steering);
    SetSliderPosition(c.sensSuddenBrake, suddenBrake);
    c.simpleMode.checked = simple;
    UpdateSensitivityState();

    const bool viewOnly = in.viewOnly;
    c.saveEnabled = !viewOnly;
    c.toolButtonsEnabled = !viewOnly;
    c.backupEnabled = !viewOnly && in.hasRecordedData;
    c.cancelText = viewOnly ? settings_text::kCloseButton : "キャンセル";

    // The snapshots come after every rule has run, so IsChanged compares against what the user
    // first sees, not the raw header.
    loadedChoices = ChoiceWord();
    loadedSens = SensitivityWord();
    rememberedSens = loadedSens;
    loadedCardId = c.cardId.text;
    loadedPassword = c.password.text;
    loadedModelIndex = c.model.selection;
    loadedSetDateTime = c.setDateTime.checked;
    loadedDateTime = c.dateTime;
    loadedSelfAdjust = c.selfAdjust.checked;
    return !unsupported_;
}

uint32_t CConfigLogic::ChoiceWord() const {
    const SettingsControls& c = controls;
    const uint32_t method = Sel(c.recordMethod) & 3;
    uint32_t w = method;
    // K-21 leaves bits 2-3 zero; on K-22 resolution index 0 packs as 1.
    if (IsK22()) w |= ((Sel(c.resolution) + 1) & 3) << 2;
    w |= (Sel(c.frameRate) & 0xF) << 4;
    // While the combo shows "---", the remembered preset is packed instead of the dash.
    w |= (c.eventTime.IsDash() ? (rememberedChoices >> 8) & 0xF : Sel(c.eventTime) & 0xF) << 8;
    w |= (Sel(c.audio) & 1) << 12;
    w |= (Sel(c.historyTime) & 3) << 13;
    w |= (Sel(c.historyRate) & 1) << 15;
    // An overwrite choice that the method excludes is always "OFF".
    w |= (c.overwriteCont.IsDash() ? 1 : Sel(c.overwriteCont) & 1) << 16;
    w |= (c.overwriteEvent.IsDash() ? 1 : Sel(c.overwriteEvent) & 1) << 17;
    w |= (Sel(c.overwriteHist) & 1) << 18;
    w |= (Sel(c.gSensor) & 1) << 19;
    if (c.selfAdjust.checked) w |= kSelfAdjustBit;
    w |= (Sel(c.beep) & 1) << 21;
    w |= (Sel(c.battery) & 1) << 22;
    w |= (c.offTimer.IsDash() ? (rememberedChoices >> 23) & 7 : Sel(c.offTimer) & 7) << 23;
    w |= (c.settingSource.IsDash() ? (rememberedChoices >> 26) & 1 : Sel(c.settingSource) & 1) << 26;
    return w;
}

uint32_t CConfigLogic::SensitivityWord() const {
    const SettingsControls& c = controls;
    // With the G-sensor off (index 1) the whole word is 0.
    if (c.gSensor.selection == 1) return 0;
    auto nib = [](int v) { return uint32_t(v) & 0xF; };
    if (c.simpleMode.checked) {
        const uint32_t v = nib(c.sensCommon.position);
        // In simple mode the common value fills every nibble. On K-22 with value 4 this gives
        // 3|4<<4|4<<8|4<<12|4<<16 = 0x44443, and on K-21 the form is 2.
        uint32_t s = (IsK22() ? 3u : 2u) | v << 4 | v << 8 | v << 12;
        if (IsK22()) s |= v << 16;
        return s;
    }
    // Individual values use form 1 on K-21 and form 3 on K-22. K-22 adds sudden brake in bits
    // 16-19.
    uint32_t s = (IsK22() ? 3u : 1u) | nib(c.sensImpact.position) << 4 | nib(c.sensStartBrake.position) << 8 |
                 nib(c.sensSteering.position) << 12;
    if (IsK22()) s |= nib(c.sensSuddenBrake.position) << 16;
    return s;
}

LocalDateTime CConfigLogic::ChosenDateTime() const {
    // With the box unticked, picker edits do not count as a change.
    return controls.setDateTime.checked ? controls.dateTime : loadedDateTime;
}

bool CConfigLogic::RecordsChanged() const {
    // Compares everything held in the card's records; the self-adjust bit is masked out on both
    // sides.
    return (ChoiceWord() & ~kSelfAdjustBit) != (loadedChoices & ~kSelfAdjustBit) ||
           controls.cardId.text != loadedCardId || controls.password.text != loadedPassword ||
           controls.model.selection != loadedModelIndex || SensitivityWord() != loadedSens;
}

bool CConfigLogic::IsChanged() const {
    // Adds the file-only settings, the self-adjust bit, the date-time box and the chosen time, to
    // the record test.
    return RecordsChanged() || ChoiceWord() != loadedChoices || controls.setDateTime.checked != loadedSetDateTime ||
           ChosenDateTime() != loadedDateTime || controls.selfAdjust.checked != loadedSelfAdjust;
}

} // namespace corvid
