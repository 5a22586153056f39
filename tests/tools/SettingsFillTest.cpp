// Filling the controls from a header: the selection rules, the "---" rules,
// simple mode and the sensitivities, the multi-battery, time.ini and selfadj.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/ConfigLogic.h"
#include "tools/SettingsFixture.h"

namespace corvid {
namespace {

using settings_test::SettingsCard;
namespace id = settings_id;
namespace fs = std::filesystem;

// Fixed clock used as ConfigInputs.now, so the date-time pickers have a known fallback.
const LocalDateTime kNow{2024, 5, 1, 12, 0, 0};

// Loads a header into a fresh CConfigLogic; config files are read from root only when root is
// non-empty, otherwise none are given.
CConfigLogic Loaded(const CCardHeader& h, const std::string& root = {}) {
    ConfigInputs in;
    in.now = kNow;
    if (!root.empty()) in.configFiles = std::make_shared<FolderConfigFiles>(root);
    CConfigLogic lg;
    lg.Load(h, in);
    return lg;
}

// One row: the record mode, rate unit and count written to the header, and the frame-rate
// selection expected.
struct RateCase {
    uint8_t mode, unit;
    uint16_t count;
    int selection;
};

TEST(SettingsFill, FrameRateSelection) {
    // Unit 2 counts 3 and 2 both give 5 and count 1 gives 6. Unit 1 counts 30, 29 down to 15, 10,
    // 5 and 4 give 0 to 4. The unknown unit 7 falls to 4.
    const RateCase cases[] = {
        {3, 2, 3, 5}, {3, 2, 2, 5}, {3, 2, 1, 6}, {3, 3, 12, 7}, {3, 3, 11, 8}, {3, 1, 30, 0},
        {3, 1, 29, 1}, {3, 1, 15, 1}, {3, 1, 10, 2}, {3, 1, 5, 3}, {3, 1, 4, 4}, {3, 7, 0, 4},
        {2, 2, 2, 4}, // event-only offers per-second rates only
    };
    SettingsCard card(30);
    for (const RateCase& c : cases) {
        CCardHeader h = card.state.header1;
        h.settings.recordMode.Set(c.mode);
        h.settings.contRateUnit.Set(c.unit);
        h.settings.contRate.Set(c.count);
        const CConfigLogic lg = Loaded(h);
        EXPECT_EQ(lg.controls.frameRate.selection, c.selection) << int(c.unit) << "/" << c.count;
        // Mode 2 offers 5 items, other modes 9.
        EXPECT_EQ(lg.controls.frameRate.items.size(), c.mode == 2 ? 5u : 9u);
    }
}

struct PresetCase {
    uint16_t preFrames, preRate, postFrames, postRate;
    int selection;
};

TEST(SettingsFill, EventPresetSelection) {
    // Seconds are frames divided by rate: 540/30 = 18 and 360/30 = 12 pick preset 3, and 250/10 =
    // 25 twice picks preset 9.
    const PresetCase cases[] = {
        {540, 30, 360, 30, 3},  // 18,12
        {25, 1, 15, 1, 6},      // 25,15
        {30, 0, 30, 0, 10},     // divisor 0: frames count as seconds
        {300, 30, 600, 30, 0},  // before 10 always selects the first preset
        {330, 30, 270, 30, 0},  // 11,9 is no preset
        {250, 10, 250, 10, 9},  // 25,25
    };
    SettingsCard card(30);
    for (const PresetCase& c : cases) {
        CCardHeader h = card.state.header1;
        h.settings.preFrames.Set(c.preFrames);
        h.settings.preRate.Set(c.preRate);
        h.settings.postFrames.Set(c.postFrames);
        h.settings.postRate.Set(c.postRate);
        EXPECT_EQ(Loaded(h).controls.eventTime.selection, c.selection) << c.preFrames << "/" << c.preRate;
    }
}

TEST(SettingsFill, ByteRules) {
    SettingsCard card(30);
    CCardHeader h = card.state.header1;
    h.settings.contResolution.Set(7);      // unknown size → first choice
    h.settings.audio.Set(0);               // anything but 1 → "OFF"
    h.settings.overwriteCont.Set(1);       // 1 → "OFF"
    h.settings.overwriteEvent.Set(0);      // else "ON"
    h.settings.beep.Set(1);                // nonzero → "ON"
    h.settings.sensorFlags.Set(0x0400);    // bit 8 clear → "無効"
    h.settings.batteryFlags.Set(0xFE);     // bit 0 clear → "接続しない"
    // With the battery not connected, the off timer and setting source show ---, so 45 minutes
    // never appears.
    h.offTimerMinutes.Set(45);
    h.historyIntervalUnit.Set(1);          // per minute: never "2コマ/秒"
    h.historyInterval.Set(1);
    h.passwordSet.Set(0);
    h.modelCode.Set(30);
    const CConfigLogic lg = Loaded(h);
    const SettingsControls& c = lg.controls;
    // The unknown size 7 shows the first choice, the low resolution.
    EXPECT_EQ(c.resolution.Text(), "低(1280x640)");
    EXPECT_EQ(c.audio.Text(), "OFF");
    EXPECT_EQ(c.overwriteCont.Text(), "OFF");
    EXPECT_EQ(c.overwriteEvent.Text(), "ON");
    EXPECT_EQ(c.beep.Text(), "ON");
    EXPECT_EQ(c.gSensor.Text(), "無効");
    EXPECT_EQ(c.battery.Text(), "接続しない");
    EXPECT_EQ(c.historyRate.Text(), "1コマ/秒");
    EXPECT_TRUE(c.offTimer.IsDash());
    EXPECT_FALSE(c.offTimer.enabled);
    EXPECT_TRUE(c.settingSource.IsDash());
    EXPECT_EQ(c.password.text, "");
    // G-sensor off: every sensitivity control disabled, form 0, word 0.
    EXPECT_EQ(lg.sensForm, 0);
    EXPECT_EQ(lg.SensitivityWord(), 0u);
    EXPECT_FALSE(c.simpleMode.enabled);
    for (const SliderControl* s : {&c.sensCommon, &c.sensImpact, &c.sensStartBrake, &c.sensSteering, &c.sensSuddenBrake})
        EXPECT_FALSE(s->enabled);
}

TEST(SettingsFill, MethodDashesAndEventRate) {
    SettingsCard card(30);
    struct Case {
        uint8_t mode;
        bool eventDash, contOwDash, eventOwDash, rateVisible;
    } cases[] = {{1, true, false, true, false}, {2, false, true, false, false}, {3, false, false, false, true}};
    for (const Case& m : cases) {
        CCardHeader h = card.state.header1;
        h.settings.recordMode.Set(m.mode);
        const CConfigLogic lg = Loaded(h);
        EXPECT_EQ(lg.controls.eventTime.IsDash(), m.eventDash) << int(m.mode);
        EXPECT_EQ(lg.controls.eventTime.enabled, !m.eventDash);
        EXPECT_EQ(lg.controls.overwriteCont.IsDash(), m.contOwDash);
        EXPECT_EQ(lg.controls.overwriteEvent.IsDash(), m.eventOwDash);
        EXPECT_EQ(lg.controls.eventFrameRateVisible, m.rateVisible);
    }
    // 20103 follows 25802: rates 0-3 show their own text, any other "1コマ/秒".
    CConfigLogic lg = Loaded(card.state.header1);
    // Rate 2 is within 0-3 and shows its own text; rate 6 falls to 1コマ/秒.
    ASSERT_TRUE(lg.Select(id::kFrameRate, 2));
    EXPECT_EQ(lg.controls.eventFrameRate, "10コマ/秒");
    ASSERT_TRUE(lg.Select(id::kFrameRate, 6));
    EXPECT_EQ(lg.controls.eventFrameRate, "1コマ/秒");
}

TEST(SettingsFill, SimpleModeAndModelLayout) {
    // K-22 with all four values equal: simple mode, common slider = impact.
    SettingsCard k22(30);
    CCardHeader h = k22.state.header1;
    // Sudden brake 5 makes all four values equal, which loads as simple mode.
    h.sensSuddenBrake.Set(5);
    CConfigLogic lg = Loaded(h);
    EXPECT_TRUE(lg.controls.simpleMode.checked);
    EXPECT_EQ(lg.controls.sensCommon.position, 5);
    EXPECT_TRUE(lg.controls.sensCommon.enabled);
    EXPECT_TRUE(lg.controls.sensCommon.ticks);
    EXPECT_FALSE(lg.controls.sensImpact.enabled);
    EXPECT_FALSE(lg.controls.sensImpact.ticks);
    // Four nibbles of 5 from bit 4 up, over a low nibble of 3.
    EXPECT_EQ(lg.SensitivityWord(), 0x55553u);

    // K-22 individual (sudden brake 6 differs): common shows 5, impact range 1-15.
    h.sensSuddenBrake.Set(6);
    h.settings.sensImpact.Set(13);
    lg = Loaded(h);
    EXPECT_FALSE(lg.controls.simpleMode.checked);
    EXPECT_EQ(lg.controls.sensCommon.position, 5);
    EXPECT_EQ(lg.controls.sensImpact.position, 13);
    EXPECT_EQ(lg.controls.sensImpact.maximum, 15);
    EXPECT_EQ(lg.controls.sensImpact.valueText, "13");
    EXPECT_TRUE(lg.controls.sensSuddenBrake.visible);
    EXPECT_TRUE(lg.controls.resolution.visible);
    EXPECT_EQ(lg.controls.startBrakeLabel, "急発進");
    // 0x655D3 holds impact 13 (D) at bits 4-7, 5 and 5 above it, sudden brake 6 at bits 16-19, and
    // a low nibble of 3.
    EXPECT_EQ(lg.SensitivityWord(), 0x655D3u);

    // K-21 form 1: individual; common and impact take the impact byte.
    SettingsCard k21(20);
    lg = Loaded(k21.state.header1);
    EXPECT_FALSE(lg.controls.simpleMode.checked);
    EXPECT_EQ(lg.controls.sensCommon.position, 4);
    EXPECT_EQ(lg.controls.sensStartBrake.position, 6);
    EXPECT_EQ(lg.controls.sensImpact.maximum, 9);
    EXPECT_FALSE(lg.controls.sensSuddenBrake.visible);
    EXPECT_FALSE(lg.controls.resolution.visible);
    EXPECT_EQ(lg.controls.startBrakeLabel, "急発進/急ブレーキ");
    // K-21 fills only four nibbles: 1 low, impact 4, start-brake 6, then 7.
    EXPECT_EQ(lg.SensitivityWord(), 0x7641u);
    EXPECT_EQ(lg.ChoiceWord() & 0xC, 0u);
    CCardHeader h21 = k21.state.header1;
    // Form 2 loads as simple mode; word 0x4442 carries impact 4 in every slider nibble over a low
    // nibble of 2.
    h21.settings.sensForm.Set(2);
    EXPECT_TRUE(Loaded(h21).controls.simpleMode.checked);
    EXPECT_EQ(Loaded(h21).SensitivityWord(), 0x4442u);
}

TEST(SettingsFill, ModelOverrideAndUnsupportedModel) {
    // Model 77 is not supported: cardModel becomes -1 and the model text says so.
    SettingsCard card(77);
    CConfigLogic lg = Loaded(card.state.header1);
    EXPECT_TRUE(lg.Unsupported());
    EXPECT_EQ(lg.cardModel, -1);
    EXPECT_EQ(lg.controls.cardModel, "非対応の機種");

    ConfigInputs in;
    in.now = kNow;
    // modelOverride makes Load succeed and lay the controls out for K-21, whatever model the
    // header holds.
    in.modelOverride = 20;
    CConfigLogic over;
    EXPECT_TRUE(over.Load(card.state.header1, in));
    EXPECT_EQ(over.controls.model.Text(), "K-21");
    EXPECT_FALSE(over.controls.resolution.visible);
}

TEST(SettingsFill, PasswordShownAsNumber) {
    // The second argument appears in the password box as the number 4321.
    SettingsCard card(30, 4321);
    EXPECT_EQ(Loaded(card.state.header1).controls.password.text, "4321");
}

class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the directory name keeps parallel test processes apart, and removing
        // the directory first clears anything left from an earlier run.
        root = fs::temp_directory_path() / ("corvid-settings-fill-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
    }
    void TearDown() override { fs::remove_all(root); }
    // Binary mode keeps CR LF line ends exactly as given.
    void PutTimeIni(const std::string& text) { std::ofstream(root / "config" / "time.ini", std::ios::binary) << text; }
    fs::path root;
};

TEST_F(ConfigFolder, TimeIniTicksAndShowsItsDateTime) {
    // CR LF line ends and single-digit fields are accepted.
    PutTimeIni("[SET]\r\nLOCALTIME=2031.7.4;9:05:30\r\n");
    SettingsCard card(30);
    const CConfigLogic lg = Loaded(card.state.header1, root.string());
    EXPECT_TRUE(lg.controls.setDateTime.checked);
    EXPECT_TRUE(lg.controls.pickersEnabled);
    EXPECT_EQ(lg.controls.dateTime, (LocalDateTime{2031, 7, 4, 9, 5, 30}));
}

TEST_F(ConfigFolder, InvalidTimeIniLeavesPickersAtNow) {
    // Rejected in turn: a 30 February, a 1999 date, the key TIME instead of LOCALTIME, and text
    // with no [SET] section and a space separator.
    for (const char* text : {"[SET]\nLOCALTIME=2024.02.30;10:00:00", "[SET]\nLOCALTIME=1999.12.31;23:59:59",
                             "[SET]\nTIME=2024.01.01;00:00:00", "LOCALTIME=2024.01.01 00:00:00"}) {
        PutTimeIni(text);
        SettingsCard card(30);
        const CConfigLogic lg = Loaded(card.state.header1, root.string());
        EXPECT_FALSE(lg.controls.setDateTime.checked) << text;
        EXPECT_FALSE(lg.controls.pickersEnabled) << text;
        EXPECT_EQ(lg.controls.dateTime, kNow) << text;
    }
}

TEST_F(ConfigFolder, SelfAdjIniTicksTheCheckBox) {
    SettingsCard card(30);
    EXPECT_FALSE(Loaded(card.state.header1, root.string()).controls.selfAdjust.checked);
    // Creating an empty selfadj.ini is enough: its presence ticks the box and sets bit 20 of the
    // choice word.
    std::ofstream(root / "config" / "selfadj.ini");
    EXPECT_TRUE(Loaded(card.state.header1, root.string()).controls.selfAdjust.checked);
    EXPECT_TRUE(Loaded(card.state.header1, root.string()).ChoiceWord() & (1u << 20));
}

TEST(SettingsFill, ViewOnly) {
    SettingsCard card(30);
    ConfigInputs in;
    // View-only with recorded data disables save and backup and renames cancel to 閉じる.
    in.viewOnly = true;
    in.hasRecordedData = true;
    CConfigLogic lg;
    lg.Load(card.state.header1, in);
    EXPECT_FALSE(lg.controls.saveEnabled);
    EXPECT_FALSE(lg.controls.backupEnabled);
    EXPECT_EQ(lg.controls.cancelText, "閉じる");
    in.viewOnly = false;
    in.hasRecordedData = false;
    // Reloading the same object resets every control; with no recorded data, backup stays disabled
    // even when editing is allowed.
    lg.Load(card.state.header1, in);
    EXPECT_TRUE(lg.controls.saveEnabled);
    EXPECT_FALSE(lg.controls.backupEnabled);
}

} // namespace
} // namespace corvid
