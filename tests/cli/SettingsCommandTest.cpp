// `corvid settings` on card images built by corvid-mkcard: showing the settings,
// changing them with --set, and reading the result back with `settings --json`
// and `info --json`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/CliRunner.h"

namespace fs = std::filesystem;
using corvid::test::BuildCard;
using corvid::test::CommandResult;
using corvid::test::RunCommand;
using nlohmann::json;

namespace {

// Puts the image path after the subcommand word. For example, "settings --json" becomes 'cli'
// settings 'img' --json; text with no space is used whole as the subcommand. stdin comes from
// /dev/null, so the CLI never sees a terminal and cannot prompt.
std::string Cli(const fs::path& img, const std::string& rest) {
    return std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' " + rest.substr(0, rest.find(' ')) + " '" + img.string() + "'" +
           (rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' '))) + " </dev/null";
}

// extra must begin with a space, as in " --password 4321". Output that does not parse returns a
// discarded value instead of throwing.
json Settings(const fs::path& img, const std::string& extra = {}) {
    const CommandResult r = RunCommand(Cli(img, "settings --json" + extra));
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

json Info(const fs::path& img) {
    const CommandResult r = RunCommand(Cli(img, "info --json"));
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

TEST(SettingsCommand, ShowsTheControlsAsTheDialogFillsThem) {
    const fs::path img = BuildCard(R"({"model": 30, "cardId": "車両12"})", "settings-show");
    ASSERT_FALSE(img.empty());
    const json j = Settings(img);
    // Checked before any field is read, so a discarded parse fails here.
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["model"], 30);
    const json& c = j["controls"];
    // Each control is an object with a label and a value; other checks also read its index,
    // enabled and visible members.
    EXPECT_EQ(c["recordMethod"]["label"], "録画方法");
    EXPECT_EQ(c["recordMethod"]["value"], "常時＋イベント");
    EXPECT_EQ(c["resolution"]["value"], "高(2560x1280)");
    EXPECT_EQ(c["cardId"]["value"], "車両12");
    EXPECT_EQ(c["cardModel"]["value"], "K-22");
    EXPECT_EQ(c["startBrake"]["label"], "急発進");
    EXPECT_EQ(c["eventFrameRate"]["value"], "30コマ/秒");
    // An image has no config folder: the two boxes of its files are greyed, and
    // ticking one says why instead of saving without it.
    EXPECT_FALSE(c["setDateTime"]["value"].get<bool>());
    EXPECT_FALSE(c["setDateTime"]["enabled"].get<bool>());
    EXPECT_FALSE(c["selfAdjust"]["enabled"].get<bool>());
    // Ticking a greyed box is a usage error, status 2, and the message names the config folder.
    const CommandResult tick = RunCommand(Cli(img, "settings --set setDateTime=1 --yes"));
    EXPECT_EQ(tick.status, 2);
    EXPECT_NE(tick.err.find("config folder"), std::string::npos) << tick.err;

    // A model 20 card hides the resolution control and labels startBrake differently, so the
    // controls depend on the model.
    const json k21 = Settings(BuildCard(R"({"model": 20})", "settings-show21"));
    EXPECT_FALSE(k21["controls"]["resolution"]["visible"].get<bool>());
    EXPECT_EQ(k21["controls"]["startBrake"]["label"], "急発進/急ブレーキ");

    // Without --json, the settings print as "label: value" lines.
    const CommandResult table = RunCommand(Cli(img, "settings"));
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("録画方法: 常時＋イベント"), std::string::npos) << table.out;
}

TEST(SettingsCommand, SetValuesAndReadThemBack) {
    const fs::path img = BuildCard(R"({"model": 30})", "settings-set");
    ASSERT_FALSE(img.empty());
    // Settings are addressed by key name, by Japanese label or by a numeric key, and all six
    // change in one run; --yes confirms them without a terminal.
    const CommandResult r = RunCommand(
        Cli(img, "settings --set 録画方法=イベント記録 --set beep=1 --set simpleMode=off --set 衝撃=12 "
                 "--set cardId=車両99 --set 20811=2コマ/秒 --yes"));
    ASSERT_EQ(r.status, 0) << r.err;

    const json j = Settings(img);
    const json& c = j["controls"];
    // The control's index for the chosen method differs from the recordMode value stored in the
    // header.
    EXPECT_EQ(c["recordMethod"]["index"], 1);
    EXPECT_EQ(c["beep"]["value"], "OFF");
    EXPECT_EQ(c["impact"]["value"], 12);
    EXPECT_EQ(c["cardId"]["value"], "車両99");
    EXPECT_EQ(c["historyRate"]["value"], "2コマ/秒");
    EXPECT_EQ(c["overwriteContinuous"]["value"], "---");
    EXPECT_FALSE(c["simpleMode"]["value"].get<bool>());

    const json info = Info(img);
    // Both header copies must carry the same values after the write.
    for (const char* copy : {"header1", "header2"}) {
        const json& h = info[copy];
        EXPECT_EQ(h["settings"]["recordMode"], 2) << copy;
        EXPECT_EQ(h["settings"]["beep"], 0) << copy;
        EXPECT_EQ(h["settings"]["sensImpact"], 12) << copy;
        EXPECT_EQ(h["settings"]["cardId"], "車両99") << copy;
        EXPECT_EQ(h["historyInterval"], 1) << copy;
        EXPECT_EQ(h["generation"], 0) << copy; // no recordings: nothing deleted
    }
    // The checksum must still verify after the headers are rewritten.
    EXPECT_TRUE(info["checksum"]["ok"].get<bool>());
}

TEST(SettingsCommand, DeletingChangeAdvancesTheGeneration) {
    const fs::path img = BuildCard(
        R"({"model": 20, "generation": 3, "continuous": {"recordings": [{"segments": [4]}]}})", "settings-del");
    ASSERT_FALSE(img.empty());
    // The card holds a continuous recording, so it reports recorded data.
    EXPECT_TRUE(Settings(img)["hasRecordedData"].get<bool>());
    const CommandResult r = RunCommand(Cli(img, "settings --set historyTime=168時間 --yes"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json info = Info(img);
    // The generation goes from 3 to 4 because the change deletes recordings.
    EXPECT_EQ(info["header1"]["generation"], 4);
    EXPECT_EQ(info["header1"]["historyClass"], 1);
    EXPECT_EQ(Settings(img)["controls"]["historyTime"]["value"], "168時間");
}

TEST(SettingsCommand, RefusalsWriteNothing) {
    const fs::path img = BuildCard(R"({"model": 30})", "settings-refuse");
    ASSERT_FALSE(img.empty());
    const json before = Info(img); // every header and parameter byte the card holds
    // Each refusal with its expected exit code and part of its message: 2 for argument errors such
    // as unknown keys or values that cannot be typed, and 1 for values rejected with the dialog's
    // own message.
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"settings --set beep=OFF", 2, "--yes"},                          // no terminal, no --yes
        {"settings --set nosuch=1 --yes", 2, "unknown setting"},
        {"settings --set impact=3 --yes", 2, "impact"},                  // disabled in simple mode
        {"settings --set password=12345 --yes", 2, "password"},          // a fifth digit cannot be typed
        {"settings --set password=0999 --yes", 1, "パスワードは1000～9999の範囲で入力してください。"},
        {"settings --set cardId=あいうえおかきくけこさしす --yes", 1, "SDカードIDは24文字以内"},
        {"settings --set model=K-21 --set recordMethod=9 --yes", 2, "recordMethod"},
    };
    // Every case runs against the same image in turn, so a partial write by any of them would show
    // in the final comparison.
    for (const Case& c : cases) {
        const CommandResult r = RunCommand(Cli(img, c.args));
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // Info covers both headers and the parameters, so equality shows that no refusal wrote
    // anything.
    EXPECT_EQ(Info(img), before);
}

TEST(SettingsCommand, PasswordProtectedCard) {
    // 4321 stored as 3 × 4321 + the password offset 0x2A5F.
    const fs::path img =
        BuildCard(R"({"model": 30, "header": {"passwordSet": 1, "passwordCode": 23810}})", "settings-pin");
    ASSERT_FALSE(img.empty());
    // Without --password, a protected card fails with status 1.
    EXPECT_EQ(RunCommand(Cli(img, "settings --json")).status, 1);
    const CommandResult wrong = RunCommand(Cli(img, "settings --json --password 4322"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("パスワードが間違っています。"), std::string::npos);
    // The right password unlocks the card, and its control shows the password in clear.
    EXPECT_EQ(Settings(img, " --password 4321")["controls"]["password"]["value"], "4321");
}

TEST(SettingsCommand, AnImageWithoutWriteBitsIsWriteProtectedEvenForRoot) {
    // No write permission bit: every writing command refuses it as write-protected,
    // whatever the privileges of the user, and the image is not touched.
    const fs::path img = BuildCard(R"({"model": 30})", "settings-ro");
    ASSERT_FALSE(img.empty());
    // Only read bits remain for owner, group and others. Root can open such a file for writing
    // anyway, so a refusal under root comes from the mode bits themselves.
    fs::permissions(img, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct stat before {};
    ASSERT_EQ(::stat(img.c_str(), &before), 0);
    // Four different writing commands, each of which must refuse with the same write-protect
    // message.
    for (const char* command : {"settings --set beep=OFF --yes", "delete-data --recordings --yes",
                                "delete-data --reset-settings --yes", "format --quick --yes"}) {
        SCOPED_TRACE(command);
        const CommandResult r = RunCommand(Cli(img, command));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。"),
                  std::string::npos)
            << r.err;
    }
    struct stat after {};
    ASSERT_EQ(::stat(img.c_str(), &after), 0);
    // A modification time unchanged to the nanosecond shows that no write reached the file.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Reading is still possible.
    EXPECT_EQ(RunCommand(Cli(img, "settings --json")).status, 0);
}

} // namespace
