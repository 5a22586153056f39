// The command-line tool on a card image whose FAT partition holds the recorder's
// config files (put there by mtools): `version-info` shows the firmware versions,
// `info` applies carpulsetype.ini, `settings` shows time.ini and selfadj.ini greyed,
// and saving settings writes the header sectors only, never the FAT partition.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "card/FatImage.h"
#include "cli/CliRunner.h"
#include "tools/ToolTestUtil.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Partition 2 of the 8 GB card starts at 931,770; everything before it is the
// partition table and the FAT partition.
constexpr uint64_t kRecorderPartition = 931770;

std::string Cli(const std::string& command, const std::string& img, const std::string& rest = {}) {
    return std::string("env LC_ALL=C '") + CORVID_CLI + "' " + command + " '" + img + "' " + rest + " </dev/null";
}

json Json(const std::string& command, const std::string& img) {
    const test::CommandResult r = test::RunCommand(Cli(command, img, "--json"));
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

class ConfigFilesCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        img_ = test::CardWithFatFiles(R"({"model": 30, "header": {"carPulseType": 1}})",
                                      std::string("cfgcli-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                      {{"config/", ""},
                                       {"config/version.ini", "[INFO]\nVER=DADI_AC_0102\n"},
                                       {"config/version2.ini", "[INFO]\r\nGPS=G2.5\r\n"},
                                       {"config/carpulsetype.ini", "CARPULSETYPE=3\n"},
                                       {"config/time.ini", "[SET]\nLOCALTIME=2031.02.03;04:05:06"},
                                       {"config/selfadj.ini", ""}},
                                      &err);
        ASSERT_FALSE(img_.empty()) << err;
    }
    void TearDown() override {
        if (img_.empty()) return;
        fs::remove(img_);
        fs::remove(img_ + ".before");
    }
    std::string img_;
};

TEST_F(ConfigFilesCli, VersionInfoAndCarPulseTypeComeFromTheImage) {
    const test::CommandResult v = test::RunCommand(Cli("version-info", img_));
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out, "DADI_R_0102\n\nG2.5\n\n");

    const json info = Json("info", img_);
    EXPECT_EQ(info["header1"]["settings"]["carPulseType"], 3);
    EXPECT_EQ(info["header2"]["settings"]["carPulseType"], 3);
    EXPECT_EQ(info["checksum"]["ok"], true);
}

TEST_F(ConfigFilesCli, SettingsShowTheFilesGreyedAndASaveLeavesThemAlone) {
    const json before = Json("settings", img_);
    const json& c = before["controls"];
    EXPECT_EQ(before["configRoot"], "");
    EXPECT_EQ(c["setDateTime"]["value"], true);
    EXPECT_EQ(c["setDateTime"]["enabled"], false);
    EXPECT_EQ(c["date"]["value"], "2031-02-03");
    EXPECT_EQ(c["time"]["value"], "04:05:06");
    EXPECT_EQ(c["date"]["enabled"], false);
    EXPECT_EQ(c["selfAdjust"]["value"], true);
    EXPECT_EQ(c["selfAdjust"]["enabled"], false);

    // Unticking cannot be saved to an image: refused with the reason, nothing written.
    ASSERT_TRUE(test::CopySparse(img_, img_ + ".before"));
    const test::CommandResult untick = test::RunCommand(Cli("settings", img_, "--set setDateTime=0 --yes"));
    EXPECT_EQ(untick.status, 2);
    EXPECT_NE(untick.err.find("config folder"), std::string::npos) << untick.err;
    EXPECT_TRUE(test::DifferingSectors(img_ + ".before", img_).empty());

    // Another setting is saved to the header records only.
    const test::CommandResult save = test::RunCommand(Cli("settings", img_, "--set beep=1 --yes"));
    ASSERT_EQ(save.status, 0) << save.err;
    const auto changed = test::DifferingSectors(img_ + ".before", img_);
    EXPECT_FALSE(changed.empty());
    for (uint64_t s : changed) EXPECT_GE(s, kRecorderPartition) << "sector " << s << " changed";
    const json after = Json("settings", img_);
    EXPECT_EQ(after["controls"]["setDateTime"]["value"], true);
    EXPECT_EQ(after["controls"]["selfAdjust"]["value"], true);
    EXPECT_NE(after["controls"]["beep"]["value"], c["beep"]["value"]);
}

} // namespace
} // namespace corvid
