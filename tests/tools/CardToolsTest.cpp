/*
 * Tests the card maintenance tools against header structures and generated card images: initial
 * settings per model, rebuilding the parameter record from kept settings, password checks,
 * firmware version text and data deletion. Cards are built by test::BuildCard from JSON
 * descriptions, some with bytes of the second header copy overwritten. Deletion tests open an
 * image for writing and load its header state, then run CDataDeletion against a scripted prompt.
 * They then reopen the image to see what was stored. A wrapping device that fails every write
 * shows how a failed write is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "card/CardTestUtil.h"
#include "cli/CliRunner.h"
#include "recording/CardPassword.h"
#include "recording/HeaderLoader.h"
#include "tools/CardPasswordCheck.h"
#include "tools/DataDeletion.h"
#include "tools/InitialSettings.h"
#include "tools/ToolTestUtil.h"
#include "tools/VersionInfo.h"

namespace corvid {
namespace {

// Models 20 and 30 each get their own resolution, bitrate, sensForm and sudden-brake values. The
// header is first filled with a password, a card id, a history interval and a battery mode, so the
// checks show that ResetSettings overwrites them.
TEST(InitialSettings, EachModelGetsItsFreshCardValues) {
    struct Case {
        uint32_t model;
        uint8_t resolution;
        uint16_t bitrate;
        uint8_t sensForm;
        uint8_t suddenBrake;
    };
    for (const Case c : {Case{20, 11, 10000, 2, 0}, Case{30, 21, 15000, 3, 5}}) {
        SCOPED_TRACE(c.model);
        CCardHeader h;
        h.passwordSet.Set(1);
        h.passwordCode.Set(1234);
        h.settings.cardId.SetText("OLD");
        h.historyInterval.Set(1);
        h.batteryMode.Set(2);
        ResetSettings(h, c.model);
        EXPECT_EQ(h.formatMagic.GetText(), kFormatMagic);
        EXPECT_EQ(h.modelCode.Get(), c.model);
        EXPECT_EQ(h.passwordSet.Get(), 0);
        EXPECT_EQ(h.passwordCode.Get(), 0);
        EXPECT_EQ(h.settings.cardId.GetText(), "");
        EXPECT_EQ(h.paramCount.Get(), 1);
        EXPECT_EQ(h.historyInterval.Get(), 0);
        EXPECT_EQ(h.batteryMode.Get(), 0);
        const CRecordSettings& s = h.settings;
        EXPECT_EQ(s.recordMode.Get(), 3);
        EXPECT_EQ(s.contResolution.Get(), c.resolution);
        EXPECT_EQ(s.contRate.Get(), 30);
        EXPECT_EQ(s.preFrames.Get(), 300);
        EXPECT_EQ(s.postFrames.Get(), 300);
        EXPECT_EQ(s.audio.Get(), 1);
        EXPECT_EQ(s.overwriteCont.Get(), 2);
        EXPECT_EQ(s.beep.Get(), 3);
        // Only bit 0 of batteryFlags is checked, so the other bits may take any value.
        EXPECT_EQ(s.batteryFlags.Get() & 1, 0);
        EXPECT_EQ(s.sensForm.Get(), c.sensForm);
        EXPECT_EQ(s.sensImpact.Get(), 5);
        EXPECT_EQ(h.sensSuddenBrake.Get(), c.suddenBrake);

        CRecordParams p;
        // The second argument ends up in byte21: 1 here, and 2 for the unsupported model below.
        ResetParams(p, 1, c.model);
        EXPECT_EQ(p.byte21.Get(), 1);
        EXPECT_EQ(p.settingsKind.Get(), 2);
        EXPECT_EQ(p.postResolution.Get(), c.resolution);
        EXPECT_EQ(p.preBitrate.Get(), c.bitrate);
        EXPECT_EQ(p.postRate.Get(), 30);
        EXPECT_EQ(p.preFrames.Get(), 300);
    }
    // An unsupported model gets the fixed fields but no recording choices.
    CCardHeader h;
    // Model 40 still gets its model code, but recordMode stays 0 and, in the parameter record,
    // contRate stays 0.
    ResetSettings(h, 40);
    EXPECT_EQ(h.modelCode.Get(), 40u);
    EXPECT_EQ(h.settings.recordMode.Get(), 0);
    CRecordParams p;
    ResetParams(p, 2, 40);
    EXPECT_EQ(p.byte21.Get(), 2);
    EXPECT_EQ(p.contRate.Get(), 0);
}

// For model 20, CopyParamsFromHeader derives contBitrate from the continuous rate and its unit.
// Rate 30 gives 10000, 15 gives 11000, 10 and 5 give 12000, and 1, or unit 2 with rate 2, gives
// 14000. Unit 1 with rate 7 matches no row, so the earlier 4321 remains. The pre-record rate of
// 1/15 gives 11000, like the 15 row. Model 30 always gives 15000 here.
TEST(InitialSettings, KeptSettingsRebuildTheParameterRecord) {
    struct Case {
        uint8_t unit;
        uint16_t rate;
        uint16_t bitrate; // first model
    };
    const Case cases[] = {{1, 30, 10000}, {1, 15, 11000}, {1, 10, 12000}, {1, 5, 12000}, {1, 1, 14000},
                          {2, 2, 14000}, {1, 7, 4321}};
    for (const Case& c : cases) {
        CCardHeader h;
        h.settings.contRateUnit.Set(c.unit);
        h.settings.contRate.Set(c.rate);
        h.settings.preRateUnit.Set(1);
        h.settings.preRate.Set(15);
        h.settings.preFrames.Set(150);
        CRecordParams p;
        p.contBitrate.Set(4321);
        p.byte140.Set(9);
        CopyParamsFromHeader(p, h, 20);
        EXPECT_EQ(p.contBitrate.Get(), c.bitrate) << int(c.unit) << "/" << c.rate;
        EXPECT_EQ(p.contRate.Get(), c.rate);
        EXPECT_EQ(p.preBitrate.Get(), 11000);
        EXPECT_EQ(p.preFrames.Get(), 150);
        EXPECT_EQ(p.contResolution.Get(), 11);
        // byte140 was set to 9 beforehand, so it is shown to be cleared, not merely left at zero.
        EXPECT_EQ(p.byte140.Get(), 0);
        CopyParamsFromHeader(p, h, 30);
        EXPECT_EQ(p.contBitrate.Get(), 15000);
        EXPECT_EQ(p.contResolution.Get(), 21);
    }
}

// The text must be exactly four characters long: "01234" names the same number but is rejected, as
// are a trailing letter, a wrong digit and an empty string.
TEST(CardPassword, VerifyWantsFourCharactersInTheRange) {
    const uint16_t code = PasswordCode(1234);
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"1234", true}, {"01234", false}, {"1234x", false}, {"1235", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(VerifyPassword(c.text, code), c.ok) << c.text;
    // Outside 1000-9999 the length does not matter: 65536 + 7 reads as 7.
    EXPECT_TRUE(VerifyPassword("65543", PasswordCode(7)));
    // Three characters are accepted here because 7 lies below the four-digit range.
    EXPECT_TRUE(VerifyPassword("007", PasswordCode(7)));
}

// Expected results: no password on a plain model 30 card gives kPasswordNone, and a set password
// on model 20 gives kPasswordSet. When copy 2's code differs from copy 1's, the result is
// kPasswordNoCard. A byte at 136 set in copy 2 alone still gives kPasswordSet, so copy 2 is read
// too. Model 40, damage at 120 and a path that does not exist all give kPasswordNoCard.
TEST(CardPassword, CheckReadsBothCopies) {
    const uint16_t code = PasswordCode(4321);
    const std::string set = std::to_string(code);
    const std::string low = std::to_string((code & 0xFF) + 1); // copy 2's code one higher …
    struct Case {
        std::string json;
        uint8_t result;
    };
    // … with contRate lowered by one in copy 2, so the checksum still holds.
    const Case cases[] = {
        {R"({"model": 30})", kPasswordNone},
        {R"({"model": 20, "header": {"passwordSet": 1, "passwordCode": )" + set + "}}", kPasswordSet},
        {R"({"model": 30, "header": {"passwordSet": 1, "passwordCode": )" + set +
             R"(}, "damage": [{"target": "header2", "offset": 137, "value": )" + low +
             R"(}, {"target": "header2", "offset": 37, "value": 29}]})",
         kPasswordNoCard},
        {R"({"model": 30, "damage": [{"target": "header2", "offset": 136, "value": 1},
             {"target": "header2", "offset": 37, "value": 29}]})",
         kPasswordSet},
        {R"({"model": 40})", kPasswordNoCard},
        {R"({"model": 30, "damage": [{"target": "header2", "offset": 120}]})", kPasswordNoCard},
    };
    // The counter gives each built card its own name, pw0, pw1 and so on, so the images do not
    // overwrite one another.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string err;
        const auto img = test::BuildCard(c.json, "pw" + std::to_string(i++), &err);
        ASSERT_FALSE(img.empty()) << err;
        StoredPasswordCodes codes;
        EXPECT_EQ(CheckCardPassword(img.string(), codes), c.result);
    }
    // The temporary made by make_unique lives until the end of the full expression, so the
    // reference stays valid during the call.
    EXPECT_EQ(CheckCardPassword("/nonexistent/card.img", *std::make_unique<StoredPasswordCodes>()), kPasswordNoCard);
}

// Without files the result is four empty lines, one newline-ended entry per file slot. Here
// version.ini fills the first slot with both of its INFO values and version2.ini fills the third.
// Lines outside INFO sections, such as "other" and "x=1", are ignored. The first file's
// DADI_AC_0102 is reported as DADI_R_0102, while the same prefix in version2.ini stays as it is.
TEST(VersionInfo, FilesInOrderWithTheFirstFilesPrefixRule) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "config");
    test::WriteText(dir / "config/version.ini", "[INFO]\r\nMAIN=DADI_AC_0102\r\nother\r\n[INFO]\r\nSUB=1.5\r\n");
    test::WriteText(dir / "config/version2.ini", "x=1\n[INFO]\nV=DADI_AC_7\n");
    const FolderConfigFiles files(dir.path());
    EXPECT_EQ(ReadFirmwareVersions(&files), "DADI_R_0102\n1.5\n\nDADI_AC_7\n\n");
    EXPECT_EQ(ReadFirmwareVersions(nullptr), "\n\n\n\n");
    test::TempDir only2;
    std::filesystem::create_directories(only2 / "config");
    test::WriteText(only2 / "config/version2.ini", "[INFO]\nVER=3.0\n");
    const FolderConfigFiles files2(only2.path());
    EXPECT_EQ(ReadFirmwareVersions(&files2), "\n\n3.0\n\n");
}

// A card with recordings in all three areas.
constexpr const char* kRecordedCard = R"({"model": %d, "cardId": "X", %s
    "header": {"passwordSet": 1, "passwordCode": 999},
    "continuous": {"recordings": [{"segments": [20, 20], "rate": 5, "pictureCycle": 10, "keyInterval": 10}]},
    "event": {"recordings": [{"kind": 2, "segments": [10], "rate": 5, "pictureCycle": 10, "keyInterval": 10}]},
    "history": {"recordings": [{"records": 10}]}})";

class DeletionTest : public testing::Test {
protected:
    // The extra fragment is inserted before "header" in the template, so a non-empty one must end
    // with a comma. The whole text must fit in 1024 bytes.
    std::string Card(int model, const std::string& name, const char* extra = "") {
        char json[1024];
        std::snprintf(json, sizeof json, kRecordedCard, model, extra);
        std::string err;
        const auto p = test::BuildCard(json, name, &err);
        EXPECT_FALSE(p.empty()) << err;
        return p.string();
    }
    // isDrive is set before OpenForWrite. LoadHeader's result of 0 is what counts as success.
    static bool Open(CCardDevice& d, CardHeaderState& st, const std::string& img) {
        d.isDrive = true;
        return d.OpenForWrite(img) && LoadHeader(d, st) == 0;
    }
    test::TempDir dir_;
    test::ScriptedPrompt prompt_;
};

// A sparse copy taken before the run makes the sector comparison possible. With initialise off,
// only the recordings are deleted. Each mark becomes the newest pass number plus one and the
// generation rises by one. After reopening, no pass is newer than the marks, so all three areas
// read as empty.
TEST_F(DeletionTest, DeletingMarksTheNewestPassesAndTouchesOnlyTheHeaderSectors) {
    const std::string img = Card(30, "del");
    const std::string before = dir_ / "before.img";
    ASSERT_TRUE(test::CopySparse(img, before));
    CCardDevice d;
    CardHeaderState st;
    ASSERT_TRUE(Open(d, st, img));
    PassNumbers newest;
    ASSERT_TRUE(LoadNewestPasses(d, st.header1, newest));
    ASSERT_NE(newest.continuous, 0u);
    ASSERT_NE(newest.history, 0u);

    CDataDeletion del(d, st);
    del.initialise = false;
    // loadLists hands the tool the newest pass numbers, read from the same device and header.
    del.loadLists = [&](PassNumbers& p) { return LoadNewestPasses(d, st.header1, p); };
    EXPECT_EQ(del.Run(prompt_), kDeletionDone);
    EXPECT_EQ(prompt_.asked, std::vector<std::string>{"録画データの削除を行います。\nよろしいですか？"});
    EXPECT_TRUE(prompt_.WasTold("録画データの削除が完了しました。"));
    const CCardHeader& h = del.Result().header1;
    EXPECT_EQ(h.contMark.Get(), newest.continuous + 1);
    EXPECT_EQ(h.eventMark.Get(), newest.event + 1);
    EXPECT_EQ(h.histMark.Get(), newest.history + 1);
    EXPECT_EQ(h.generation.Get(), st.header1.generation.Get() + 1);
    d.Close();

    // Only the first and last header sectors may differ, which shows that no recording data was
    // rewritten.
    for (uint64_t s : test::DifferingSectors(before, img))
        EXPECT_TRUE(s == st.firstHeaderSector || s == st.lastHeaderSector) << s;
    CCardDevice r;
    CardHeaderState after;
    ASSERT_TRUE(Open(r, after, img));
    PassNumbers left;
    ASSERT_TRUE(LoadNewestPasses(r, after.header1, left));
    EXPECT_EQ(left.continuous, 0u);
    EXPECT_EQ(left.event, 0u);
    EXPECT_EQ(left.history, 0u);
}

TEST_F(DeletionTest, ResettingSettingsWritesTheInitialValuesPerModel) {
    // A 168-hour history area is not the fresh card's 12 hours: the data must go.
    for (int model : {20, 30}) {
        SCOPED_TRACE(model);
        const bool standard = model == 30;
        // Model 20's card gets historyClass 1, which differs from a fresh card, so a second
        // question appears, the data is deleted and the generation rises by one. Model 30's
        // standard card gets one question, deletes nothing and keeps the same generation.
        const std::string img = Card(model, "reset" + std::to_string(model), standard ? "" : R"("historyClass": 1,)");
        CCardDevice d;
        CardHeaderState st;
        ASSERT_TRUE(Open(d, st, img));
        test::ScriptedPrompt prompt;
        CDataDeletion del(d, st);
        del.deleteData = false;
        EXPECT_EQ(del.Run(prompt), kDeletionDone);
        ASSERT_EQ(prompt.asked.size(), standard ? 1u : 2u);
        if (!standard) EXPECT_EQ(prompt.asked[1], "設定が変更されたため録画データが削除されます。続行しますか？");
        EXPECT_EQ(del.Deleted(), !standard);
        d.Close();
        CCardDevice r;
        CardHeaderState after;
        ASSERT_TRUE(Open(r, after, img));
        // The fresh header is built with ResetSettings from the header as loaded, so its settings'
        // FieldSum is the value the stored header must match.
        CCardHeader fresh = st.header1;
        ResetSettings(fresh, uint32_t(model));
        EXPECT_EQ(after.header1.settings.contResolution.Get(), model == 20 ? 11 : 21);
        EXPECT_EQ(after.header1.passwordSet.Get(), 0);
        EXPECT_EQ(after.header1.settings.cardId.GetText(), "");
        EXPECT_EQ(after.header1.settings.FieldSum(), fresh.settings.FieldSum());
        EXPECT_EQ(after.params1[0].contBitrate.Get(), model == 20 ? 10000 : 15000);
        EXPECT_EQ(after.header1.generation.Get(), st.header1.generation.Get() + (standard ? 0 : 1));
        EXPECT_TRUE(prompt.WasTold("記録設定データの初期化が完了しました。"));
    }
}

// Reads through, fails every write that is not write-protection.
class NoWrites : public BlockDevice {
public:
    // IsWritable returns true, so the tool goes on to attempt its writes, and each of them fails.
    // Reads pass through to the wrapped device.
    explicit NoWrites(std::shared_ptr<BlockDevice> in) : in_(std::move(in)) {}
    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override { return in_->ReadAt(pos, out); }
    IoStatus WriteAt(uint64_t, std::span<const uint8_t>) override { return IoStatus::Failed; }
    uint64_t SizeBytes() const override { return in_->SizeBytes(); }
    bool IsWritable() const override { return true; }
    std::string Path() const override { return {}; }
    std::unique_ptr<BlockDevice> Reopen() const override { return nullptr; }

private:
    std::shared_ptr<BlockDevice> in_;
};

TEST_F(DeletionTest, AFailedWriteIsReportedAndNothingIsCompleted) {
    const std::string img = Card(30, "fail");
    CCardDevice d;
    CardHeaderState st;
    ASSERT_TRUE(Open(d, st, img));
    CCardDevice failing;
    ASSERT_TRUE(failing.OpenDevice(std::make_shared<NoWrites>(d.Device())));
    CDataDeletion del(failing, st);
    // Marking the lists as loaded and reporting no recorded data lets the run go straight to
    // writing, where it stops with only the write-failed message.
    del.listsLoaded = true;
    del.hasRecordedData = [] { return false; };
    EXPECT_EQ(del.Run(prompt_), kDeletionStopped);
    EXPECT_EQ(prompt_.told, std::vector<std::string>{kMsgWriteFailed});

    // Nothing chosen, or the question declined: cancelled without a write.
    CDataDeletion none(failing, st);
    // With both actions turned off, nothing is asked and the run is cancelled.
    none.deleteData = none.initialise = false;
    EXPECT_EQ(none.Run(prompt_), kDeletionCancelled);
    test::ScriptedPrompt no;
    no.answers = {false};
    CDataDeletion declined(failing, st);
    // A declined question also cancels the run, and the tool tells the prompt nothing.
    EXPECT_EQ(declined.Run(no), kDeletionCancelled);
    EXPECT_TRUE(no.told.empty());
}

TEST_F(DeletionTest, InitialisingEmptiesTheConfigFolder) {
    const std::string img = Card(20, "cfg");
    CCardDevice d;
    CardHeaderState st;
    ASSERT_TRUE(Open(d, st, img));
    std::filesystem::create_directories(dir_ / "root/config/sub");
    test::WriteText(dir_ / "root/config/time.ini", "[SET]\n");
    CDataDeletion del(d, st);
    del.deleteData = false;
    // configRoot points the initialisation at a test folder. Files directly under config are
    // removed, but the sub-folder is kept.
    del.configRoot = dir_ / "root";
    EXPECT_EQ(del.Run(prompt_), kDeletionDone);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "root/config/time.ini"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "root/config/sub")); // a sub-folder stays
}

} // namespace
} // namespace corvid
