// CConfigLogic: the change rules while the dialog is open.
#include <algorithm>

#include "tools/ConfigLogic.h"

namespace corvid {

namespace {

// A combo accepts a choice only while it is enabled, visible and not showing the dash placeholder.
bool Usable(const ComboControl& c) { return c.enabled && c.visible && !c.IsDash(); }

// The real list is discarded here, so callers must first store the selection in rememberedChoices
// if they want it back.
void ShowDash(ComboControl& c) {
    c.items = {settings_text::kDash};
    c.selection = 0;
    c.enabled = false;
}

// Clamps the stored selection to the last item; for example, a stored 5 with three items selects
// index 2.
void Restore(ComboControl& c, const std::vector<std::string>& items, uint32_t selection) {
    c.items = items;
    c.selection = std::min(int(selection), int(items.size()) - 1);
    c.enabled = true;
}

// Moves bits [shift, shift + width) of word to value.
void PutBits(uint32_t& word, unsigned shift, unsigned width, uint32_t value) {
    // For shift 8 and width 4 the mask is 0xF00; bits of value beyond width are dropped rather
    // than spilling into the next field.
    const uint32_t mask = ((1u << width) - 1) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}

uint32_t GetBits(uint32_t word, unsigned shift, unsigned width) { return (word >> shift) & ((1u << width) - 1); }

// The text 20103 shows for a frame-rate selection.
std::string EventRateText(int selection) {
    const auto& items = settings_items::FrameRate();
    // Selections 0 to 3 show their own text, and any other selection shows item 4.
    return selection >= 0 && selection <= 3 ? items[size_t(selection)] : items[4];
}

} // namespace

ComboControl* CConfigLogic::Combo(int id) {
    // Forwards to the const overload so that the id-to-combo switch exists only once; casting the
    // constness away is valid because this object is non-const.
    return const_cast<ComboControl*>(static_cast<const CConfigLogic*>(this)->Combo(id));
}

// An unknown id gives nullptr, which Select rejects and Refresh skips.
const ComboControl* CConfigLogic::Combo(int id) const {
    const SettingsControls& c = controls;
    switch (id) {
    case settings_id::kRecordMethod: return &c.recordMethod;
    case settings_id::kResolution: return &c.resolution;
    case settings_id::kFrameRate: return &c.frameRate;
    case settings_id::kEventTime: return &c.eventTime;
    case settings_id::kAudio: return &c.audio;
    case settings_id::kHistoryTime: return &c.historyTime;
    case settings_id::kHistoryRate: return &c.historyRate;
    case settings_id::kOverwriteCont: return &c.overwriteCont;
    case settings_id::kOverwriteEvent: return &c.overwriteEvent;
    case settings_id::kOverwriteHist: return &c.overwriteHist;
    case settings_id::kBeep: return &c.beep;
    case settings_id::kModel: return &c.model;
    case settings_id::kGSensor: return &c.gSensor;
    case settings_id::kBattery: return &c.battery;
    case settings_id::kOffTimer: return &c.offTimer;
    case settings_id::kSettingSource: return &c.settingSource;
    default: return nullptr;
    }
}

// An unknown id gives nullptr; MoveSlider rejects it.
SliderControl* CConfigLogic::Slider(int id) {
    SettingsControls& c = controls;
    switch (id) {
    case settings_id::kSensCommon: return &c.sensCommon;
    case settings_id::kSensImpact: return &c.sensImpact;
    case settings_id::kSensStartBrake: return &c.sensStartBrake;
    case settings_id::kSensSteering: return &c.sensSteering;
    case settings_id::kSensSuddenBrake: return &c.sensSuddenBrake;
    default: return nullptr;
    }
}

void CConfigLogic::FillFrameRateList(bool eventOnly) {
    const auto& all = settings_items::FrameRate();
    const int keep = controls.frameRate.selection;
    // When eventOnly is set, only the first kPerSecondRates entries are kept; the previous
    // selection is then clamped to the shorter list.
    controls.frameRate.items.assign(all.begin(), eventOnly ? all.begin() + kPerSecondRates : all.end());
    controls.frameRate.selection = std::min(keep, int(controls.frameRate.items.size()) - 1);
    controls.frameRate.enabled = true;
}

// Each rule dashes its combo when the method becomes its excludedBy value and restores it when the
// method leaves that value. For example, going from method 2 to 0 stores an event-time selection
// of 3 in bits 8 to 11 and dashes the combo; going back from 0 to 2 restores 3.
void CConfigLogic::ApplyMethodRules(int oldMethod, int newMethod) {
    SettingsControls& c = controls;
    // The event preset and the event overwrite do not apply to continuous-only
    // recording, the continuous overwrite not to event-only recording.
    struct Rule {
        ComboControl& combo;
        int excludedBy;
        unsigned shift;
        unsigned width;
        const std::vector<std::string>& items;
    };
    const Rule rules[3] = {
        {c.eventTime, 0, 8, 4, settings_items::EventTime()},
        {c.overwriteCont, 1, 16, 1, settings_items::OnOff()},
        {c.overwriteEvent, 0, 17, 1, settings_items::OnOff()},
    };
    for (const Rule& r : rules) {
        const bool was = oldMethod == r.excludedBy;
        const bool now = newMethod == r.excludedBy;
        if (!was && now) {
            // Clamping -1 to 0 means an unselected combo stores 0 rather than an all-ones field.
            PutBits(rememberedChoices, r.shift, r.width, uint32_t(std::max(r.combo.selection, 0)));
            ShowDash(r.combo);
        } else if (was && !now) {
            Restore(r.combo, r.items, GetBits(rememberedChoices, r.shift, r.width));
        }
    }
    // The list is rebuilt only on a real method change, so the frame-rate branch of Select, which
    // passes the same method twice, only refreshes the event-rate text below.
    if (oldMethod != newMethod) {
        FillFrameRateList(newMethod == 1);
        // Event recording runs at most one picture per second.
        if (newMethod != 0) c.frameRate.selection = std::min(c.frameRate.selection, kPerSecondRates - 1);
    }
    // The read-only event-rate line is shown only for method 2, and its text follows the current
    // frame-rate selection.
    c.eventFrameRateVisible = newMethod == 2;
    c.eventFrameRate = c.eventFrameRateVisible ? EventRateText(c.frameRate.selection) : std::string();
}

void CConfigLogic::ApplyBatteryRules(bool connected) {
    SettingsControls& c = controls;
    if (!connected) {
        // The IsDash checks keep a second disconnected call from overwriting the stored choices
        // (bits 23 to 25 and bit 26) with the dash's index 0.
        if (!c.offTimer.IsDash()) PutBits(rememberedChoices, 23, 3, uint32_t(std::max(c.offTimer.selection, 0)));
        if (!c.settingSource.IsDash())
            PutBits(rememberedChoices, 26, 1, uint32_t(std::max(c.settingSource.selection, 0)));
        ShowDash(c.offTimer);
        ShowDash(c.settingSource);
    } else {
        // Restores only dashed combos, so a repeated connected call keeps what the user has picked
        // since.
        if (c.offTimer.IsDash()) Restore(c.offTimer, settings_items::OffTimer(), GetBits(rememberedChoices, 23, 3));
        if (c.settingSource.IsDash())
            Restore(c.settingSource, settings_items::SettingSource(), GetBits(rememberedChoices, 26, 1));
    }
}

// Returns 0 when G sensor selection 1 disables the sliders, 3 for K22, and otherwise 2 in simple
// mode or 1 with individual sliders.
uint8_t CConfigLogic::FormFor() const {
    if (controls.gSensor.selection == 1) return 0;
    if (IsK22()) return 3;
    return controls.simpleMode.checked ? 2 : 1;
}

// Simple mode uses only the common slider; otherwise the three individual sliders are used, plus
// sudden brake on K22. All sliders and the simple-mode box are disabled when G sensor selection is
// 1. sensForm is recomputed from the same state.
void CConfigLogic::UpdateSensitivityState() {
    SettingsControls& c = controls;
    const bool on = c.gSensor.selection != 1;
    const bool simple = c.simpleMode.checked;
    c.simpleMode.enabled = on;
    c.sensCommon.enabled = on && simple;
    for (SliderControl* s : {&c.sensImpact, &c.sensStartBrake, &c.sensSteering}) s->enabled = on && !simple;
    c.sensSuddenBrake.enabled = on && !simple && IsK22();
    // The sliders in use get a tick at every step.
    for (SliderControl* s : {&c.sensCommon, &c.sensImpact, &c.sensStartBrake, &c.sensSteering, &c.sensSuddenBrake})
        s->ticks = s->enabled;
    sensForm = FormFor();
}

void CConfigLogic::SetSliderPosition(SliderControl& s, int position) {
    // Out-of-range positions are clamped; for example, 12 with a maximum of 9 becomes 9 and shows
    // "9".
    s.position = std::clamp(position, s.minimum, s.maximum);
    s.valueText = std::to_string(s.position);
}

void CConfigLogic::LayoutForModel() {
    SettingsControls& c = controls;
    const bool k22 = IsK22();
    c.resolution.visible = k22;
    c.sensSuddenBrake.visible = k22;
    c.startBrakeLabel = k22 ? settings_text::kStartK22 : settings_text::kStartBrakeK21;
    // Re-clamping after the maximum changes turns a K22 impact value of 12 into 9 on K21.
    c.sensImpact.maximum = k22 ? 15 : 9;
    SetSliderPosition(c.sensImpact, c.sensImpact.position);
}

bool CConfigLogic::Select(int id, int index) {
    ComboControl* combo = Combo(id);
    // A rejected choice changes nothing and returns false.
    if (!combo || !Usable(*combo) || index < 0 || size_t(index) >= combo->items.size()) return false;
    const int old = combo->selection;
    // The selection is written before the rules run, because they read the new value from the
    // controls.
    combo->selection = index;
    switch (id) {
    case settings_id::kRecordMethod:
        ApplyMethodRules(old, index);
        break;
    case settings_id::kFrameRate:
        ApplyMethodRules(controls.recordMethod.selection, controls.recordMethod.selection);
        break;
    case settings_id::kBattery:
        // Battery index 0 counts as connected.
        ApplyBatteryRules(index == 0);
        break;
    case settings_id::kGSensor:
        UpdateSensitivityState();
        break;
    default:
        break;
    }
    return true;
}

bool CConfigLogic::SetCheck(int id, bool checked) {
    SettingsControls& c = controls;
    switch (id) {
    case settings_id::kSetDateTime:
        if (!c.setDateTime.enabled) return false;
        c.setDateTime.checked = checked;
        c.pickersEnabled = checked;
        return true;
    case settings_id::kSelfAdjust:
        if (!c.selfAdjust.enabled) return false;
        c.selfAdjust.checked = checked;
        return true;
    case settings_id::kSimpleMode: {
        if (!c.simpleMode.enabled) return false;
        // Re-checking the current state is accepted without touching the remembered slider values.
        if (checked == c.simpleMode.checked) return true;
        if (checked) {
            // Keep the individual values for when simple mode is left again.
            rememberedSens = (rememberedSens & 0xF) | uint32_t(c.sensImpact.position & 0xF) << 4 |
                             uint32_t(c.sensStartBrake.position & 0xF) << 8 |
                             uint32_t(c.sensSteering.position & 0xF) << 12 |
                             uint32_t(c.sensSuddenBrake.position & 0xF) << 16;
        } else {
            // Restored values pass through SetSliderPosition, so they are clamped to the current
            // maximum; sudden brake is restored only on K22.
            SetSliderPosition(c.sensImpact, int(GetBits(rememberedSens, 4, 4)));
            SetSliderPosition(c.sensStartBrake, int(GetBits(rememberedSens, 8, 4)));
            SetSliderPosition(c.sensSteering, int(GetBits(rememberedSens, 12, 4)));
            if (IsK22()) SetSliderPosition(c.sensSuddenBrake, int(GetBits(rememberedSens, 16, 4)));
        }
        c.simpleMode.checked = checked;
        UpdateSensitivityState();
        return true;
    }
    default:
        return false;
    }
}

bool CConfigLogic::MoveSlider(int id, int position) {
    SliderControl* s = Slider(id);
    // Unlike SetSliderPosition, an out-of-range position is refused here rather than clamped.
    if (!s || !s->enabled || !s->visible || position < s->minimum || position > s->maximum) return false;
    SetSliderPosition(*s, position);
    return true;
}

bool CConfigLogic::SetText(int id, const std::string& text) {
    if (id == settings_id::kCardId) {
        controls.cardId.text = text;
        return true;
    }
    if (id == settings_id::kPassword) {
        // Accepts up to four ASCII digits, including the empty text; a refused text keeps the
        // previous one, which the dialog then redraws.
        if (text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return false;
        controls.password.text = text;
        return true;
    }
    return false;
}

bool CConfigLogic::SetDateTime(const LocalDateTime& t) {
    // Dates are taken only while the set-date box has enabled the pickers.
    if (!controls.pickersEnabled || !t.IsValid()) return false;
    controls.dateTime = t;
    return true;
}

void CConfigLogic::ChangeModel() {
    SettingsControls& c = controls;
    // Model selection 0 means K21 and any other selection means K22; choosing the current model
    // does nothing.
    const uint32_t chosen = c.model.selection == 0 ? kModelK21 : kModelK22;
    if (chosen == modelCode) return;
    if (chosen == kModelK21) {
        if (!c.resolution.items.empty())
            PutBits(rememberedChoices, 2, 2, uint32_t(std::max(c.resolution.selection, 0) + 1));
        modelCode = kModelK21;
        LayoutForModel();
    } else {
        modelCode = kModelK22;
        LayoutForModel();
        const uint32_t stored = GetBits(rememberedChoices, 2, 2);
        Restore(c.resolution, settings_items::Resolution(), stored == 0 ? 2 : stored - 1);
        // The newly shown sudden-brake slider starts at the common slider's value when the
        // individual sliders are not in use.
        if (c.simpleMode.checked || c.gSensor.selection == 1) SetSliderPosition(c.sensSuddenBrake, c.sensCommon.position);
    }
    // Must run after modelCode changes, because the enabling of the sudden-brake slider and
    // sensForm depend on IsK22.
    UpdateSensitivityState();
}

} // namespace corvid
