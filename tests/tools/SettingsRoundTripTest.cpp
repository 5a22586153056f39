// Every choice of every combo, on both models, survives being applied to a header,
// stored in its sector and filled back into the controls.
#include <gtest/gtest.h>

#include <array>

#include "recording/HeaderChoices.h"
#include "tools/ConfigLogic.h"
#include "tools/SettingsFixture.h"

namespace corvid {
namespace {

using settings_test::SettingsCard;
namespace id = settings_id;

// The header as it stands on the card after ApplyHeaderChoices with the logic's words.
CCardHeader AppliedAndStored(const CCardHeader& base, const CConfigLogic& lg) {
    // Works on a copy so that `base` stays untouched for the next choice of the loop. `EXPECT_` is
    // used rather than `ASSERT_` because gtest's fatal assertions only compile in functions that
    // return void.
    CCardHeader h = base;
    // Feeds in the same values a save would: the logic's choice and sensitivity words, the card ID
    // and password texts, and the model selection.
    EXPECT_TRUE(ApplyHeaderChoices(h, lg.ChoiceWord(), lg.SensitivityWord(), lg.controls.cardId.text,
                                   lg.controls.password.text, lg.controls.model.selection));
    // Writing the header into a zeroed 512-byte sector and parsing it back makes each field pass
    // through its byte layout, not just through the in-memory object.
    std::array<uint8_t, 512> sector{};
    h.WriteTo(sector, 0);
    CCardHeader back;
    EXPECT_TRUE(back.Parse(sector, 0));
    return back;
}

// Fixes the clock and leaves `configFiles` unset, so a load here sees no config folder.
ConfigInputs NoConfigFolder() {
    ConfigInputs in;
    in.now = LocalDateTime{2024, 5, 1, 12, 0, 0};
    return in;
}

struct ComboCase {
    int controlId;
    const char* name;
};

// The names only label failure messages; the control IDs drive the loop.
const ComboCase kCombos[] = {
    {id::kRecordMethod, "method"},     {id::kResolution, "resolution"},   {id::kFrameRate, "frameRate"},
    {id::kEventTime, "eventTime"},     {id::kAudio, "audio"},             {id::kHistoryTime, "historyTime"},
    {id::kHistoryRate, "historyRate"}, {id::kOverwriteCont, "owCont"},    {id::kOverwriteEvent, "owEvent"},
    {id::kOverwriteHist, "owHist"},    {id::kBeep, "beep"},               {id::kModel, "model"},
    {id::kGSensor, "gSensor"},         {id::kBattery, "battery"},         {id::kOffTimer, "offTimer"},
    {id::kSettingSource, "source"},
};

class ComboRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ComboRoundTrip, EveryChoiceFillsBackTheSame) {
    const uint32_t model = GetParam();
    SettingsCard card(model);
    const CCardHeader& base = card.state.header1;
    int checked = 0;
    for (const ComboCase& cc : kCombos) {
        // The probe only reads visibility and item count. Each choice below gets its own freshly
        // loaded logic, so earlier selections never build up.
        CConfigLogic probe;
        ASSERT_TRUE(probe.Load(base, NoConfigFolder()));
        const ComboControl* combo = probe.Combo(cc.controlId);
        ASSERT_NE(combo, nullptr);
        // A hidden combo is allowed only on model 20, and it is skipped without being counted.
        if (!combo->visible) {
            EXPECT_EQ(model, 20u) << cc.name << " hidden on K-22";
            continue;
        }
        const int count = int(combo->items.size());
        // Each visible combo must offer at least two items, or the round trip would prove nothing.
        ASSERT_GE(count, 2) << cc.name;
        for (int i = 0; i < count; ++i) {
            CConfigLogic lg;
            lg.Load(base, NoConfigFolder());
            ASSERT_TRUE(lg.Select(cc.controlId, i)) << cc.name << " " << i;
            // Selecting a model only moves the combo; `ChangeModel` applies it. The text is read
            // afterwards, so it reflects the applied model.
            if (cc.controlId == id::kModel) lg.ChangeModel();
            const std::string text = lg.Combo(cc.controlId)->Text();

            CConfigLogic back;
            // The header read back from the sector is loaded as a new dialog would load it.
            ASSERT_TRUE(back.Load(AppliedAndStored(base, lg), NoConfigFolder()));
            EXPECT_EQ(back.Combo(cc.controlId)->selection, i) << cc.name << " choice " << text;
            EXPECT_EQ(back.Combo(cc.controlId)->Text(), text) << cc.name;
            // Without the multi-battery the header keeps no off-timer and no setting source.
            const uint32_t kept = lg.controls.battery.selection == 1 ? ~(0xFu << 23) : ~0u;
            EXPECT_EQ(back.ChoiceWord() & kept, lg.ChoiceWord() & kept) << cc.name << " choice " << text;
            // The sensitivity word has to come back whole, whatever combo was changed.
            EXPECT_EQ(back.SensitivityWord(), lg.SensitivityWord()) << cc.name << " choice " << text;
            ++checked;
        }
    }
    // 3 methods + 9 rates + 11 presets + 3 history times + 8 off-timers + 2 × 10
    // two-item combos (+ 3 resolutions on K-22).
    EXPECT_EQ(checked, model == 30 ? 57 : 54);
}

// Runs the whole combo sweep once for model 20 and once for model 30.
INSTANTIATE_TEST_SUITE_P(BothModels, ComboRoundTrip, ::testing::Values(20u, 30u));

// The frame rates that only continuous-only recording offers on its own list.
TEST(ComboRoundTrip, SlowRatesWithContinuousOnly) {
    // Indices 5 to 8 of the frame-rate list are reached only after method index 0 is chosen first.
    SettingsCard card(30);
    for (int rate = 5; rate <= 8; ++rate) {
        CConfigLogic lg;
        lg.Load(card.state.header1, NoConfigFolder());
        ASSERT_TRUE(lg.Select(id::kRecordMethod, 0));
        ASSERT_TRUE(lg.Select(id::kFrameRate, rate));
        CConfigLogic back;
        back.Load(AppliedAndStored(card.state.header1, lg), NoConfigFolder());
        EXPECT_EQ(back.controls.recordMethod.selection, 0);
        EXPECT_EQ(back.controls.frameRate.selection, rate);
        // After reload the event-time combo shows a dash, and the full choice word still matches.
        EXPECT_TRUE(back.controls.eventTime.IsDash());
        EXPECT_EQ(back.ChoiceWord(), lg.ChoiceWord());
    }
}

// A zero slider entry means that slider is left where the load put it.
struct SensCase {
    uint32_t model;
    bool gSensorOff;
    bool simple;
    std::array<int, 5> sliders; // 20700, 20701, 20702, 20703, 20705
};

class SensitivityRoundTrip : public ::testing::TestWithParam<SensCase> {};

TEST_P(SensitivityRoundTrip, SlidersAndSimpleModeFillBack) {
    const SensCase sc = GetParam();
    SettingsCard card(sc.model);
    CConfigLogic lg;
    lg.Load(card.state.header1, NoConfigFolder());
    // Simple mode is set before the sliders are moved, so the slider moves happen in the chosen
    // mode.
    ASSERT_TRUE(lg.SetCheck(id::kSimpleMode, sc.simple));
    const int ids[5] = {id::kSensCommon, id::kSensImpact, id::kSensStartBrake, id::kSensSteering, id::kSensSuddenBrake};
    for (int k = 0; k < 5; ++k)
        if (sc.sliders[k]) ASSERT_TRUE(lg.MoveSlider(ids[k], sc.sliders[k])) << ids[k];
    // G-sensor index 1 turns the sensor off. In that case only the stored word and `sensForm` are
    // compared, not the checkbox or the slider positions.
    if (sc.gSensorOff) ASSERT_TRUE(lg.Select(id::kGSensor, 1));

    CConfigLogic back;
    back.Load(AppliedAndStored(card.state.header1, lg), NoConfigFolder());
    EXPECT_EQ(back.SensitivityWord(), lg.SensitivityWord());
    // `sensForm` must match as well, so the form chosen when filling back is the same one that
    // produced the word.
    EXPECT_EQ(back.sensForm, lg.sensForm);
    if (!sc.gSensorOff) {
        EXPECT_EQ(back.controls.simpleMode.checked, sc.simple);
        for (int k = 0; k < 5; ++k)
            if (sc.sliders[k]) EXPECT_EQ(back.Slider(ids[k])->position, sc.sliders[k]) << ids[k];
    }
}

// Covers both models, plain and simple mode, and the G-sensor off on each model.
INSTANTIATE_TEST_SUITE_P(
    Cases, SensitivityRoundTrip,
    ::testing::Values(SensCase{20, false, false, {0, 3, 8, 1, 0}}, SensCase{20, false, true, {7, 0, 0, 0, 0}},
                      SensCase{30, false, false, {0, 12, 3, 4, 6}}, SensCase{30, false, true, {2, 0, 0, 0, 0}},
                      SensCase{30, false, false, {0, 15, 9, 1, 9}}, SensCase{30, true, false, {0, 0, 0, 0, 0}},
                      SensCase{20, true, true, {0, 0, 0, 0, 0}}));

// Starts on model 20 and switches to model index 1 through `ChangeModel`. It checks the card ID
// with full-width characters, the password, the model combo text, `cardModel` and the choice word.
TEST(ComboRoundTrip, CardIdPasswordAndModelFillBack) {
    SettingsCard card(20);
    CConfigLogic lg;
    lg.Load(card.state.header1, NoConfigFolder());
    ASSERT_TRUE(lg.SetText(id::kCardId, "車両ＩＤ-7"));
    ASSERT_TRUE(lg.SetText(id::kPassword, "9999"));
    ASSERT_TRUE(lg.Select(id::kModel, 1));
    lg.ChangeModel();
    CConfigLogic back;
    back.Load(AppliedAndStored(card.state.header1, lg), NoConfigFolder());
    EXPECT_EQ(back.controls.cardId.text, "車両ＩＤ-7");
    EXPECT_EQ(back.controls.password.text, "9999");
    EXPECT_EQ(back.controls.model.Text(), "K-22");
    EXPECT_EQ(back.controls.cardModel, "K-22");
    EXPECT_EQ(back.ChoiceWord(), lg.ChoiceWord());
}

} // namespace
} // namespace corvid
