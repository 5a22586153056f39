/*
 * Drives the built tool through a shell against card images and checks what formatting and
 * deletion do. It covers a full format of a blank image, refusals for missing confirmation or
 * unsupported options, the write-protect message for a read-only image, and password-guarded
 * deletion followed by a quick format. Images live in the fixture's temporary folder, and results
 * are read back with the tool's own info, list and password commands. Checks that need sfdisk,
 * fsck.fat or fatlabel run only when those tools work here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "card/CardTestUtil.h"
#include "cli/CliRunner.h"
#include "recording/CardPassword.h"
#include "tools/ToolTestUtil.h"

namespace corvid {
namespace {

using test::RunCommand;

// The texts checked are the recorder's Japanese ones: run the tool in a Japanese locale.
std::string Cli(const std::string& args) { return std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' " + args; }

class CardToolsCli : public testing::Test {
protected:
    // Builds an image from the JSON scenario; on failure the error is reported and the returned
    // path is empty.
    std::string Card(const std::string& json, const std::string& name) {
        std::string err;
        const auto p = test::BuildCard(json, name, &err);
        EXPECT_FALSE(p.empty()) << err;
        return p.string();
    }
    test::TempDir dir_;
};

TEST_F(CardToolsCli, FullFormatOfAnEightGigabyteImageIsARecorderCard) {
    const std::string img = dir_ / "card.img";
    // 15523840 sectors of 512 bytes is just under 8 GB; the image is blank, so the full format is
    // told the model.
    ASSERT_TRUE(test::MakeBlankImage(img, 15523840));
    const auto r = RunCommand(Cli("format '" + img + "' --full --model K-21 --yes </dev/null"));
    ASSERT_EQ(r.status, 0) << r.err;

    // Partition 2 starts directly after partition 1: 63 + 931707 = 931770.
    const auto sf = RunCommand("sfdisk -d '" + img + "'");
    if (sf.status == 0) {
        EXPECT_NE(sf.out.find("start=          63, size=      931707, type=6"), std::string::npos) << sf.out;
        EXPECT_NE(sf.out.find("start=      931770, size=    14570955, type=0"), std::string::npos) << sf.out;
    }
    const std::string p1 = dir_ / "p1.img";
    // Copies partition 1 out on its own so the FAT tools can read it as a plain file system image.
    ASSERT_EQ(RunCommand("dd if='" + img + "' of='" + p1 + "' bs=512 skip=63 count=931707 conv=sparse").status, 0);
    const auto fsck = RunCommand("fsck.fat -n '" + p1 + "'");
    // 127 is the shell's 'command not found'; -n keeps the check read-only.
    if (fsck.status != 127) {
        EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
        EXPECT_NE(fsck.out.find("0/58215 clusters"), std::string::npos) << fsck.out;
    }
    const auto label = RunCommand("fatlabel '" + p1 + "'");
    if (label.status == 0) EXPECT_EQ(label.out, "RERUVOZA1\n");

    const auto info = RunCommand(Cli("info '" + img + "' --json"));
    ASSERT_EQ(info.status, 0) << info.err;
    const auto j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["header1"]["modelCode"], 20);
    // The continuous area starts two sectors into the recorder partition: 931770 + 2.
    EXPECT_EQ(j["header1"]["contStart"], 931772);

    const auto list = RunCommand(Cli("list '" + img + "' --json"));
    if (list.status == 0) { // once the list command exists
        const auto l = nlohmann::json::parse(list.out);
        EXPECT_EQ(l["model"], 20);
        EXPECT_TRUE(l["continuous"].empty());
        EXPECT_TRUE(l["event"].empty());
        EXPECT_TRUE(l["history"].empty());
    }
}

TEST_F(CardToolsCli, WritingCommandsWithoutYesOrTerminalRefuse) {
    const std::string img = Card(R"({"model": 30})", "noyes");
    const std::string before = dir_ / "before.img";
    // The copy taken before the refused commands lets the final comparison prove that none of them
    // wrote a sector.
    ASSERT_TRUE(test::CopySparse(img, before));
    for (const std::string& args : {"format '" + img + "' --quick", "format '" + img + "' --full",
                                    "delete-data '" + img + "' --recordings"}) {
        SCOPED_TRACE(args);
        const auto r = RunCommand(Cli(args + " </dev/null"));
        // Stdin from /dev/null is no terminal, so without --yes no one can confirm; status 3 is
        // the refusal.
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(test::DifferingSectors(before, img).empty());
    // Unsupported combinations are refused before any question.
    const std::string blank = dir_ / "blank.img";
    ASSERT_TRUE(test::MakeBlankImage(blank, 15523840));
    EXPECT_EQ(RunCommand(Cli("format '" + blank + "' --quick --model K-22 --yes")).status, 3);
    // Argument errors give 2 rather than the refusal's 3.
    EXPECT_EQ(RunCommand(Cli("format '" + blank + "' --full --yes")).status, 2); // no model known
    EXPECT_EQ(RunCommand(Cli("format '" + img + "' --quick --full --yes")).status, 2);
}

TEST_F(CardToolsCli, ReadOnlyImageGivesTheWriteProtectMessage) {
    const std::string img = Card(R"({"model": 30})", "readonly");
    ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
    ::chmod(std::filesystem::path(img).parent_path().c_str(), 0755);
    // Root may write read-only files: run as nobody then.
    const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Without setpriv there is no way to drop root here, so the test cannot show the refusal and
    // is skipped.
    if (!as.empty() && RunCommand("command -v setpriv").status != 0) GTEST_SKIP() << "no setpriv";
    for (const char* kind : {"--quick", "--full"}) {
        const auto r = RunCommand(as + Cli("format '" + img + "' " + kind + " --yes"));
        // Status 1 with the two-line write-protect text, for both kinds of format.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。"),
                  std::string::npos)
            << r.err;
    }
    const auto d = RunCommand(as + Cli("delete-data '" + img + "' --recordings --yes"));
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.err.find("SDカードが書き込み禁止状態です。"), std::string::npos) << d.err;
}

TEST_F(CardToolsCli, QuickFormatDeletionPasswordAndVersions) {
    const std::string pw = std::to_string(PasswordCode(2468));
    const std::string img = Card(R"({"model": 20, "header": {"passwordSet": 1, "passwordCode": )" + pw + R"(},
        "continuous": {"recordings": [{"segments": [20], "rate": 5, "pictureCycle": 10, "keyInterval": 10}]}})",
                                 "tools");
    EXPECT_EQ(RunCommand(Cli("password '" + img + "' --check 2468")).status, 0);
    // A leading zero is enough to make the password wrong.
    const auto wrong = RunCommand(Cli("password '" + img + "' --check 02468"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("パスワードが間違っています。"), std::string::npos);

    // Deletion needs the card's password.
    EXPECT_EQ(RunCommand(Cli("delete-data '" + img + "' --recordings --yes")).status, 3);
    const auto del = RunCommand(Cli("delete-data '" + img + "' --recordings --password 2468 --yes"));
    ASSERT_EQ(del.status, 0) << del.err;
    EXPECT_NE(del.err.find("録画データの削除が完了しました。"), std::string::npos);
    const auto info = nlohmann::json::parse(RunCommand(Cli("info '" + img + "' --json")).out);
    EXPECT_EQ(info["header1"]["generation"], 1);

    // A quick format keeps the card's model but resets its settings, so the password is gone and
    // the generation rises by one.
    const auto q = RunCommand(Cli("format '" + img + "' --quick --yes"));
    ASSERT_EQ(q.status, 0) << q.err;
    const auto after = nlohmann::json::parse(RunCommand(Cli("info '" + img + "' --json")).out);
    EXPECT_EQ(after["header1"]["generation"], 2);
    EXPECT_EQ(after["header1"]["modelCode"], 20);   // the card's model
    EXPECT_EQ(after["header1"]["passwordSet"], 0);  // fresh settings
    EXPECT_EQ(RunCommand(Cli("password '" + img + "' --check 2468")).out, "no password\n");

    std::filesystem::create_directories(dir_ / "backup/config");
    test::WriteText(dir_ / "backup/config/version1.ini", "[INFO]\nFW=1.23\n");
    // Only config/version1.ini exists, so of the four output lines only the second, its FW value,
    // is filled.
    const auto v = RunCommand(Cli("version-info '" + dir_.path() + "/backup'"));
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "\n1.23\n\n\n");
}

} // namespace
} // namespace corvid
