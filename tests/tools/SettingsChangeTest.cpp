// Following the user's changes: remembered selections, simple mode, G-sensor,
// model change, the edit rules and the change test.
#include <gtest/gtest.h>

#include "tools/ConfigLogic.h"
#include "tools/SettingsFixture.h"

namespace corvid {
namespace {

using settings_test::SettingsCard;
namespace id = settings_id;

// Loads the default header of a SettingsCard for the model into a fresh CConfigLogic, with now
// fixed so date-time defaults are stable.
CConfigLogic Loaded(uint32_t model) {
    SettingsCard card(model);
    ConfigInputs in;
    in.now = LocalDateTime{2024, 5, 1, 12, 0, 0};
    // A card whose file system is mounted (nothing is read or written there here).
    in.configFiles = std::make_shared<FolderConfigFiles>("/nonexistent/corvid-card");
    CConfigLogic lg;
    lg.Load(card.state.header1, in);
    return lg;
}

TEST(SettingsChange, EventOnlyAndBackRestoresPresetAndOverwrites) {
    CConfigLogic lg = Loaded(30);
    ASSERT_EQ(lg.controls.recordMethod.selection, 2);
    ASSERT_TRUE(lg.Select(id::kEventTime, 7));
    ASSERT_TRUE(lg.Select(id::kOverwriteCont, 1));
    ASSERT_TRUE(lg.Select(id::kOverwriteEvent, 1));

    ASSERT_TRUE(lg.Select(id::kRecordMethod, 0)); // continuous only
    EXPECT_TRUE(lg.controls.eventTime.IsDash());
    EXPECT_FALSE(lg.controls.eventTime.enabled);
    EXPECT_TRUE(lg.controls.overwriteEvent.IsDash());
    EXPECT_FALSE(lg.Select(id::kEventTime, 2)); // a "---" combo takes no choice
    // Bits 8-11 of the choice word still hold event-time preset 7 while the combo shows ---.
    EXPECT_EQ((lg.ChoiceWord() >> 8) & 0xF, 7u);
    EXPECT_EQ((lg.ChoiceWord() >> 17) & 1, 1u); // excluded overwrite is OFF

    ASSERT_TRUE(lg.Select(id::kRecordMethod, 1)); // event only
    // Returning to a method with events restores the remembered preset and event overwrite.
    EXPECT_EQ(lg.controls.eventTime.selection, 7);
    EXPECT_EQ(lg.controls.overwriteEvent.selection, 1);
    EXPECT_TRUE(lg.controls.overwriteCont.IsDash());

    ASSERT_TRUE(lg.Select(id::kRecordMethod, 2));
    EXPECT_EQ(lg.controls.overwriteCont.selection, 1);
    // This is preset 7's text, so the earlier pick survived both switches.
    EXPECT_EQ(lg.controls.eventTime.Text(), "30,10 [40秒]");
}

TEST(SettingsChange, EventRecordingCapsTheFrameRate) {
    CConfigLogic lg = Loaded(30);
    ASSERT_TRUE(lg.Select(id::kRecordMethod, 0));
    // Rate 6 exists only in the nine-item list.
    ASSERT_TRUE(lg.Select(id::kFrameRate, 6));
    ASSERT_TRUE(lg.Select(id::kRecordMethod, 1));
    EXPECT_EQ(lg.controls.frameRate.items.size(), 5u);
    // Rate 6 has no place in the five-item event list, so the combo shows 1コマ/秒 and index 5 is
    // refused.
    EXPECT_EQ(lg.controls.frameRate.Text(), "1コマ/秒");
    EXPECT_FALSE(lg.Select(id::kFrameRate, 5));

    ASSERT_TRUE(lg.Select(id::kRecordMethod, 0));
    ASSERT_TRUE(lg.Select(id::kFrameRate, 8));
    ASSERT_TRUE(lg.Select(id::kRecordMethod, 2));
    EXPECT_EQ(lg.controls.frameRate.items.size(), 9u);
    // Selection 8, made in continuous-only mode, is brought down to 4 when events come back; the
    // event-rate line then reads 1コマ/秒.
    EXPECT_EQ(lg.controls.frameRate.selection, 4);
    EXPECT_TRUE(lg.controls.eventFrameRateVisible);
    EXPECT_EQ(lg.controls.eventFrameRate, "1コマ/秒");
}

TEST(SettingsChange, BatteryRemembersOffTimerAndSource) {
    CConfigLogic lg = Loaded(30);
    ASSERT_TRUE(lg.Select(id::kOffTimer, 6));
    ASSERT_TRUE(lg.Select(id::kSettingSource, 1));
    ASSERT_TRUE(lg.Select(id::kBattery, 1));
    EXPECT_TRUE(lg.controls.offTimer.IsDash());
    EXPECT_TRUE(lg.controls.settingSource.IsDash());
    // While both combos show ---, the four bits at 23 hold the remembered off timer 6 with 8 also
    // set.
    EXPECT_EQ((lg.ChoiceWord() >> 23) & 0xF, 6u | 8u);
    ASSERT_TRUE(lg.Select(id::kBattery, 0));
    EXPECT_EQ(lg.controls.offTimer.Text(), "6時間");
    EXPECT_EQ(lg.controls.settingSource.Text(), "ディップスイッチ設定");
}

TEST(SettingsChange, SimpleModeKeepsTheIndividualValues) {
    CConfigLogic lg = Loaded(30);
    ASSERT_TRUE(lg.MoveSlider(id::kSensImpact, 12));
    ASSERT_TRUE(lg.MoveSlider(id::kSensSuddenBrake, 2));
    EXPECT_FALSE(lg.MoveSlider(id::kSensCommon, 3)); // disabled in individual mode
    ASSERT_TRUE(lg.SetCheck(id::kSimpleMode, true));
    // Simple mode swaps which slider is live: the common slider gets enabled with ticks, and the
    // individual ones lose both.
    EXPECT_TRUE(lg.controls.sensCommon.enabled && lg.controls.sensCommon.ticks);
    EXPECT_FALSE(lg.controls.sensImpact.enabled || lg.controls.sensImpact.ticks);
    ASSERT_TRUE(lg.MoveSlider(id::kSensCommon, 8));
    EXPECT_EQ(lg.controls.sensCommon.valueText, "8");
    // One nibble per slider from bit 4 up, all 8 from the common slider, above a low nibble of 3.
    EXPECT_EQ(lg.SensitivityWord(), 0x88883u);
    ASSERT_TRUE(lg.SetCheck(id::kSimpleMode, false));
    // Leaving simple mode gives back 12 and 2. In the word, impact sits at bits 4-7 (0xC) and
    // sudden brake at bits 16-19 (0x2).
    EXPECT_EQ(lg.controls.sensImpact.position, 12);
    EXPECT_EQ(lg.controls.sensSuddenBrake.position, 2);
    EXPECT_EQ(lg.SensitivityWord() & 0xF00F0u, 0x200C0u);
}

TEST(SettingsChange, GSensorOffDisablesEverySensitivity) {
    CConfigLogic lg = Loaded(20);
    // Item 1 turns the G-sensor off: form 0 and word 0, and simple mode and the sliders refuse
    // changes.
    ASSERT_TRUE(lg.Select(id::kGSensor, 1));
    EXPECT_EQ(lg.sensForm, 0);
    EXPECT_EQ(lg.SensitivityWord(), 0u);
    EXPECT_FALSE(lg.SetCheck(id::kSimpleMode, true));
    EXPECT_FALSE(lg.MoveSlider(id::kSensImpact, 3));
    ASSERT_TRUE(lg.Select(id::kGSensor, 0));
    // Turned back on, the K-21 form 1 returns.
    EXPECT_EQ(lg.sensForm, 1);
    EXPECT_TRUE(lg.MoveSlider(id::kSensImpact, 3));
}

TEST(SettingsChange, SlidersStayWithinRange) {
    CConfigLogic lg = Loaded(30);
    // Impact on model 30 takes 1 to 15; steering refuses both 0 and 10.
    EXPECT_FALSE(lg.MoveSlider(id::kSensImpact, 16));
    EXPECT_TRUE(lg.MoveSlider(id::kSensImpact, 15));
    EXPECT_FALSE(lg.MoveSlider(id::kSensSteering, 10));
    EXPECT_FALSE(lg.MoveSlider(id::kSensSteering, 0));
}

TEST(SettingsChange, ModelChangeBothWays) {
    CConfigLogic lg = Loaded(30);
    ASSERT_TRUE(lg.Select(id::kResolution, 1));
    ASSERT_TRUE(lg.MoveSlider(id::kSensImpact, 14));
    ASSERT_TRUE(lg.Select(id::kModel, 0));
    EXPECT_TRUE(lg.IsK22()); // nothing happens before the button
    lg.ChangeModel();
    EXPECT_FALSE(lg.IsK22());
    EXPECT_FALSE(lg.controls.resolution.visible);
    EXPECT_FALSE(lg.controls.sensSuddenBrake.visible);
    EXPECT_EQ(lg.controls.sensImpact.maximum, 9);
    // Impact 14 is clamped to the K-21 maximum of 9.
    EXPECT_EQ(lg.controls.sensImpact.position, 9);
    EXPECT_EQ(lg.controls.startBrakeLabel, "急発進/急ブレーキ");
    EXPECT_EQ(lg.sensForm, 1);
    // Bits 2-3 of the choice word, where the resolution choice is kept, are zero for K-21.
    EXPECT_EQ(lg.ChoiceWord() & 0xC, 0u);

    ASSERT_TRUE(lg.SetCheck(id::kSimpleMode, true));
    ASSERT_TRUE(lg.MoveSlider(id::kSensCommon, 3));
    ASSERT_TRUE(lg.Select(id::kModel, 1));
    lg.ChangeModel();
    // Back on K-22 the remembered resolution selection 1 returns. The simple-mode common value 3
    // spreads to every slider, giving word 0x33333.
    EXPECT_EQ(lg.controls.resolution.Text(), "中(2048x1024)");
    EXPECT_EQ(lg.controls.sensImpact.maximum, 15);
    EXPECT_EQ(lg.controls.sensSuddenBrake.position, 3);
    EXPECT_FALSE(lg.controls.sensSuddenBrake.enabled);
    EXPECT_EQ(lg.SensitivityWord(), 0x33333u);

    // A K-21 card changed to K-22 shows the highest resolution.
    CConfigLogic k21 = Loaded(20);
    ASSERT_TRUE(k21.Select(id::kModel, 1));
    k21.ChangeModel();
    EXPECT_EQ(k21.controls.resolution.Text(), "高(2560x1280)");
    // 3 in bits 2-3 matches the highest resolution.
    EXPECT_EQ((k21.ChoiceWord() >> 2) & 3, 3u);
}

TEST(SettingsChange, PasswordEditTakesFourDigitsAtMost) {
    CConfigLogic lg = Loaded(30);
    EXPECT_TRUE(lg.SetText(id::kPassword, "9999"));
    // Five digits or a non-digit are refused and leave 9999 in place; an empty text is allowed.
    EXPECT_FALSE(lg.SetText(id::kPassword, "12345"));
    EXPECT_FALSE(lg.SetText(id::kPassword, "12a4"));
    EXPECT_EQ(lg.controls.password.text, "9999");
    EXPECT_TRUE(lg.SetText(id::kPassword, ""));
}

TEST(SettingsChange, ChangeTest) {
    CConfigLogic lg = Loaded(30);
    // IsChanged compares against the loaded state, so undoing a change clears it.
    EXPECT_FALSE(lg.IsChanged());
    ASSERT_TRUE(lg.Select(id::kAudio, 1));
    EXPECT_TRUE(lg.IsChanged());
    ASSERT_TRUE(lg.Select(id::kAudio, 0));
    EXPECT_FALSE(lg.IsChanged());

    ASSERT_TRUE(lg.SetCheck(id::kSelfAdjust, true));
    EXPECT_TRUE(lg.IsChanged());
    // The self-adjust box counts as a change but not as a record change.
    EXPECT_FALSE(lg.RecordsChanged());
    ASSERT_TRUE(lg.SetCheck(id::kSelfAdjust, false));

    EXPECT_FALSE(lg.SetDateTime(LocalDateTime{2030, 1, 1, 0, 0, 0})); // pickers disabled
    ASSERT_TRUE(lg.SetCheck(id::kSetDateTime, true));
    EXPECT_TRUE(lg.IsChanged());
    EXPECT_FALSE(lg.RecordsChanged());
    // 2030 is no leap year, so 29 February is refused.
    EXPECT_FALSE(lg.SetDateTime(LocalDateTime{2030, 2, 29, 0, 0, 0}));
    EXPECT_TRUE(lg.SetDateTime(LocalDateTime{2030, 1, 1, 0, 0, 0}));
    ASSERT_TRUE(lg.SetCheck(id::kSetDateTime, false));
    EXPECT_FALSE(lg.IsChanged()); // unticked: the loaded date-time counts

    // Unary + turns each capture-less lambda into a function pointer, so the list has one element
    // type. Each edit runs on a freshly loaded logic, so no earlier edit carries over.
    for (auto change : {+[](CConfigLogic& l) { return l.SetText(id::kCardId, "X"); },
                        +[](CConfigLogic& l) { return l.SetText(id::kPassword, "5555"); },
                        +[](CConfigLogic& l) { return l.MoveSlider(id::kSensSteering, 1); },
                        +[](CConfigLogic& l) { return l.Select(id::kModel, 0); }}) {
        CConfigLogic c = Loaded(30);
        ASSERT_TRUE(change(c));
        EXPECT_TRUE(c.IsChanged());
        EXPECT_TRUE(c.RecordsChanged());
    }
}

} // namespace
} // namespace corvid
