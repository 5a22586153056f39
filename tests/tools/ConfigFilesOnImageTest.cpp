// A card image reads like the card it was copied from: the firmware versions, time.ini
// and selfadj.ini come from its FAT partition (put there by mtools), while the two
// settings boxes stay greyed because nothing is written to an image's file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card/CardDevice.h"
#include "card/FatImage.h"
#include "card/SourceConfigFiles.h"
#include "recording/HeaderLoader.h"
#include "tools/ConfigLogic.h"
#include "tools/VersionInfo.h"

namespace corvid {
namespace {

using test::FatFileSpec;
namespace fs = std::filesystem;

std::string Card(const std::string& name, const std::vector<FatFileSpec>& files) {
    std::string err;
    const std::string img = test::CardWithFatFiles(R"({"model": 30})", "cfg-" + name, files, &err);
    EXPECT_FALSE(img.empty()) << err;
    return img;
}

struct VersionCase {
    const char* name;
    std::vector<FatFileSpec> files;
    const char* expected;
};

TEST(ConfigFilesOnImage, FirmwareVersionsAreReadFromTheFatPartition) {
    const std::string tooLarge(70000, 'x');  // present, but beyond what is read
    const VersionCase cases[] = {
        {"two-files",
         {{"config/", ""},
          {"config/version.ini", "[INFO]\r\nMAIN=DADI_AC_0102\r\n[INFO]\r\nSUB=1.5\r\n"},
          {"config/version2.ini", "[INFO]\nGPS=G2.5\n"}},
         "DADI_R_0102\n1.5\n\nG2.5\n\n"},
        {"upper-case", {{"CONFIG/", ""}, {"CONFIG/VERSION3.INI", "[INFO]\nV=DADI_AC_7\n"}}, "\n\n\nDADI_AC_7\n"},
        {"unreadable-file",
         {{"config/", ""}, {"config/version.ini", "[INFO]\nV=A1\n"}, {"config/version1.ini", tooLarge}},
         "A1\n\n\n"},
        {"no-config-folder", {{"version.ini", "[INFO]\nV=A1\n"}}, "\n\n\n\n"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string img = Card(c.name, c.files);
        ASSERT_FALSE(img.empty());
        const auto files = OpenSourceConfigFiles(img, true);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(ReadFirmwareVersions(files.get()), c.expected);
        fs::remove(img);
    }
}

// The settings logic as the dialog and `corvid settings` load it from an opened card.
CConfigLogic LoadedFrom(const std::string& img) {
    CCardDevice device;
    device.isDrive = true;
    EXPECT_TRUE(device.Open(img));
    CardHeaderState state;
    EXPECT_EQ(LoadHeader(device, state), 0);
    ConfigInputs in;
    in.now = LocalDateTime{2024, 5, 1, 12, 0, 0};
    in.configFiles = CardConfigFiles(device);
    CConfigLogic lg;
    lg.Load(state.header1, in);
    return lg;
}

TEST(ConfigFilesOnImage, TimeIniAndSelfAdjIniTickTheirBoxesWhichStayGreyed) {
    const std::string img = Card("settings", {{"config/", ""},
                                              {"config/time.ini", "[SET]\nLOCALTIME=2031.02.03;04:05:06"},
                                              {"config/selfadj.ini", ""}});
    ASSERT_FALSE(img.empty());
    CConfigLogic lg = LoadedFrom(img);
    EXPECT_EQ(lg.inputs.WritableConfigRoot(), "");
    const SettingsControls& c = lg.controls;
    EXPECT_TRUE(c.setDateTime.checked);
    EXPECT_EQ(c.dateTime, (LocalDateTime{2031, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(c.selfAdjust.checked);
    EXPECT_TRUE(lg.ChoiceWord() & (1u << 20));
    // Nothing of it can be changed: an image's file system is never written.
    EXPECT_FALSE(c.setDateTime.enabled);
    EXPECT_FALSE(c.selfAdjust.enabled);
    EXPECT_FALSE(c.pickersEnabled);
    EXPECT_FALSE(lg.SetCheck(settings_id::kSetDateTime, false));
    EXPECT_FALSE(lg.SetCheck(settings_id::kSelfAdjust, false));
    EXPECT_FALSE(lg.SetDateTime(LocalDateTime{2032, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(lg.IsChanged());
    fs::remove(img);

    // Without the files the boxes are unticked (and greyed all the same).
    const std::string bare = Card("settings-bare", {{"config/", ""}});
    ASSERT_FALSE(bare.empty());
    const CConfigLogic none = LoadedFrom(bare);
    EXPECT_FALSE(none.controls.setDateTime.checked);
    EXPECT_FALSE(none.controls.selfAdjust.checked);
    EXPECT_FALSE(none.controls.setDateTime.enabled);
    fs::remove(bare);
}

} // namespace
} // namespace corvid
