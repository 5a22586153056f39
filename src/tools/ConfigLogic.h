// The logic behind the record settings dialog: fills the controls from a card
// header and the card's config files, follows the user's changes (remembered
// selections while a combo shows "---", simple mode, model change), packs the
// controls into the choice word and the sensitivity word that ApplyChoices and
// ApplyHeaderChoices take, and tells whether anything changed. The save sequence
// is in ConfigSave.h.
//
// Choice word: bits 0-1 recording method, 2-3 resolution (0 on K-21, index + 1 on
// K-22), 4-7 frame rate, 8-11 event length preset, 12 audio, 13-14 history time,
// 15 history frame rate, 16-18 overwrite (continuous, event, history), 19 G-sensor,
// 20 installation-angle detection, 21 beep, 22 multi-battery, 23-25 off-timer,
// 26 setting source; each the selected index. Sensitivity word: bits 0-3 the form
// (0 G-sensor off, 1 individual K-21, 2 common K-21, 3 K-22), then four bits each
// for impact, start/brake (K-22: sudden start), steering and sudden brake (K-22).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "card/ConfigFiles.h"
#include "recording/CardHeader.h"
#include "tools/InitialSettings.h"
#include "tools/SettingsControls.h"
#include "tools/TimeIni.h"

namespace corvid {

// kModelK21 (20) and kModelK22 (30) come with InitialSettings.h.

struct ConfigInputs {
    // The main window's current model (20 or 30); 0 when it has none.
    uint32_t modelOverride = 0;
    // A backup folder is shown: nothing can be saved.
    bool viewOnly = false;
    // The card still holds recordings (decides the deletion question and 20008).
    bool hasRecordedData = false;
    // The card's config files (time.ini, selfadj.ini): on its mounted file system,
    // where they can also be written, or read from the FAT partition of an image file
    // or an unmounted card. Null: the source has none.
    std::shared_ptr<const IConfigFiles> configFiles;
    // What the pickers show when time.ini names no date-time (default: the clock).
    std::optional<LocalDateTime> now;

    // The folder below which time.ini and selfadj.ini are written and removed: the
    // mounted file system's; "" when the files can only be read or are not there.
    std::string WritableConfigRoot() const { return configFiles ? configFiles->WritableRoot() : std::string(); }
};

class CConfigLogic {
public:
    // Fills the controls and takes the snapshots. False when the model to work
    // with is unsupported (no override, and a header model code other than 20/30);
    // the controls are then filled as K-22 but the dialog refuses to save.
    bool Load(const CCardHeader& header, const ConfigInputs& inputs);

    SettingsControls controls;
    ConfigInputs inputs;

    uint32_t modelCode = kModelK22;    // the model the dialog works with (20 or 30)
    int cardModel = -1;                // 0 K-21, 1 K-22, -1 unsupported (the header's)
    uint8_t sensForm = 0;
    uint32_t loadedChoices = 0;
    uint32_t loadedSens = 0;
    uint32_t rememberedChoices = 0;
    uint32_t rememberedSens = 0;
    std::string loadedCardId;
    std::string loadedPassword;
    int loadedModelIndex = 0;
    bool loadedSetDateTime = false;
    LocalDateTime loadedDateTime;
    bool loadedSelfAdjust = false;

    bool IsK22() const { return modelCode == kModelK22; }
    bool Unsupported() const { return unsupported_; }
    int ModelIndex() const { return IsK22() ? 1 : 0; }

    uint32_t ChoiceWord() const;
    uint32_t SensitivityWord() const;
    // The pickers' date-time when "設定する" is ticked, else the loaded one.
    LocalDateTime ChosenDateTime() const;
    // Anything differs from the snapshots (the save and cancel test).
    bool IsChanged() const;
    // Anything the card's records hold differs (all but the date-time and 20201).
    bool RecordsChanged() const;

    // --- user actions; each returns false (and changes nothing) when the control
    // is unknown, disabled or hidden, or the value is out of its range.
    // A combo selection (runs the change rules of 25800, 25802, 20903, 21100).
    bool Select(int controlId, int index);
    // A check box: 20202, 20200, 20201.
    bool SetCheck(int controlId, bool checked);
    // A slider (20700-20705): the position is kept within the slider's range.
    bool MoveSlider(int controlId, int position);
    // An edit box: 20100 (free text), 20101 (digits only, at most four).
    bool SetText(int controlId, const std::string& text);
    // The pickers (needs "設定する" ticked; the value must be a valid date-time).
    bool SetDateTime(const LocalDateTime& t);
    // "機種変更を実行" (20005): applies the model chosen in 21002.
    void ChangeModel();

    // The combo with this id (nullptr when none).
    ComboControl* Combo(int controlId);
    const ComboControl* Combo(int controlId) const;
    SliderControl* Slider(int controlId);

private:
    void LayoutForModel();
    void FillFrameRateList(bool eventOnly);
    void ApplyMethodRules(int oldMethod, int newMethod);
    void ApplyBatteryRules(bool connected);
    void UpdateSensitivityState();
    void SetSliderPosition(SliderControl& s, int position);
    uint8_t FormFor() const;

    bool unsupported_ = false;
};

} // namespace corvid
