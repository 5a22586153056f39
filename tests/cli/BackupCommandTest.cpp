// `corvid backup`: a backup of a card image, opened with `corvid list` and
// `corvid frame`, shows the same rows, texts and pictures as the card.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The texts checked are the recorder's Japanese ones: run the tool in a Japanese locale.
std::string Cli(const std::string& args) { return std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' " + args; }

// Wraps a path in single quotes so that spaces and '?' survive the shell.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

json ListJson(const std::string& source) {
    const CommandResult r = RunCommand(Cli("list " + Q(source) + " --json"));
    EXPECT_EQ(r.status, 0) << r.err;
    // Parsing without exceptions gives a discarded value on bad output, and callers check for that
    // with is_discarded.
    return json::parse(r.out, nullptr, false);
}

fs::path NewFolder(const std::string& name) {
    // The folder is named per process and wiped on each call, so a rerun starts from an empty
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("corvid-backup-cli-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs a backup and returns the new folder ("" on failure).
std::string Backup(const std::string& source, const fs::path& out, const std::string& choice) {
    const CommandResult r = RunCommand(Cli("backup " + Q(source) + " --out " + Q(out) + " " + choice + " --json"));
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    const json j = json::parse(r.out, nullptr, false);
    if (j.is_discarded() || !j.contains("folder")) return "";
    return j["folder"].get<std::string>();
}

// Rows picked by a selection take new positions in the backup, so the "no" field is dropped before
// rows are compared with the card's.
json WithoutNo(json rows) {
    for (json& r : rows) r.erase("no");
    return rows;
}

class BackupCommand : public ::testing::Test {
protected:
    // The card image is built once for the whole suite. image_ is a heap string kept between tests
    // and freed in TearDownTestSuite.
    static void SetUpTestSuite() {
        const std::string scenario = R"({"sectors": 1100000, "cardId": "CARD-C", "deviceId": "DEV-9",
          "header": {"historyInterval": 0},
          "areas": {"contStart": 1000000, "contEnd": 1019999, "eventStart": 1020000, "eventEnd": 1039999,
                    "histStart": 1040000, "histEnd": 1040199},
          "continuous": {"recordings": [
            {"start": "2024-05-01 10:00:00", "segments": [6], "rate": 2, "keyInterval": 3, "sound": false},
            {"start": "2024-05-01 10:10:00", "segments": [4, 5, 3], "rate": 2, "keyInterval": 3, "sound": false},
            {"start": "2024-05-01 10:20:00", "segments": [4], "rate": 2, "keyInterval": 3, "sound": false, "kind": 4}]},
          "event": {"recordings": [
            {"start": "2024-05-01 10:05:00", "segments": [3, 3], "rate": 2, "keyInterval": 3, "sound": false,
             "kind": 2, "events": [{"segment": 1, "record": 0, "at": 3, "trigger": 4}]}]},
          "history": {"recordings": [{"start": "2024-05-01 10:00:00", "records": 30},
                                     {"start": "2024-05-01 11:00:00", "records": 7}]}})";
        std::string err;
        image_ = new std::string(BuildCard(scenario, "backup-cli", &err).string());
        ASSERT_FALSE(image_->empty()) << err;
    }
    static void TearDownTestSuite() { delete image_; }
    static std::string* image_;
};
std::string* BackupCommand::image_ = nullptr;

TEST_F(BackupCommand, AllListsAndPlaysLikeTheCard) {
    // The first 64 characters of sha256sum output are the hex digest. Comparing them before and
    // after shows the backup only read the image.
    const std::string before = RunCommand("sha256sum " + Q(*image_)).out.substr(0, 64);
    const fs::path out = NewFolder("all");
    const std::string folder = Backup(*image_, out, "--all");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(RunCommand("sha256sum " + Q(*image_)).out.substr(0, 64), before);

    const json card = ListJson(*image_), backup = ListJson(folder);
    ASSERT_FALSE(card.is_discarded());
    ASSERT_FALSE(backup.is_discarded());
    // A backup lists as a folder, not a card, but must keep the model and all three lists
    // unchanged.
    EXPECT_EQ(backup["isCard"], false);
    EXPECT_EQ(backup["model"], card["model"]);
    for (const char* list : {"continuous", "event", "history"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(backup[list], card[list]);
    }

    // Sampled frames: the same texts and the same pictures.
    struct Sample {
        const char* list;
        int index, frame;
    };
    // Samples cover the first, middle and later frames of several continuous recordings and two
    // frames of the event recording.
    for (const Sample s : {Sample{"continuous", 0, 0}, Sample{"continuous", 1, 5}, Sample{"continuous", 1, 11},
                           Sample{"continuous", 2, 3}, Sample{"event", 0, 0}, Sample{"event", 0, 4}}) {
        SCOPED_TRACE(std::string(s.list) + " " + std::to_string(s.index) + " " + std::to_string(s.frame));
        const std::string a = (out / "card.ppm").string(), b = (out / "backup.ppm").string();
        const std::string args = std::string(" --list ") + s.list + " --index " + std::to_string(s.index) +
                                 " --frame " + std::to_string(s.frame) + " --json --picture ";
        const CommandResult rc = RunCommand(Cli("frame " + Q(*image_) + args + Q(a)));
        const CommandResult rb = RunCommand(Cli("frame " + Q(folder) + args + Q(b)));
        ASSERT_EQ(rc.status, 0) << rc.err;
        ASSERT_EQ(rb.status, 0) << rb.err;
        EXPECT_EQ(rb.out, rc.out);
        const std::string pa = ReadWhole(a), pb = ReadWhole(b);
        // A size floor keeps two empty or failed pictures from passing as equal.
        EXPECT_GT(pa.size(), 1000u);
        EXPECT_TRUE(pa == pb) << "pictures differ";
        fs::remove(a);
        fs::remove(b);
    }
}

TEST_F(BackupCommand, SelectionByListNumbersAndABackupOfTheBackup) {
    const fs::path out = NewFolder("select"), again = NewFolder("again");
    // List numbers start at 1: continuous:1,3 picks rows 0 and 2, and history:2 picks row 1.
    // event:1 is the only event row, so the whole event list must match.
    const std::string folder =
        Backup(*image_, out, "--select continuous:1,3 --select event:1 --select history:2");
    ASSERT_FALSE(folder.empty());
    const json card = ListJson(*image_), backup = ListJson(folder);
    EXPECT_EQ(WithoutNo(backup["continuous"]), WithoutNo(json::array({card["continuous"][0], card["continuous"][2]})));
    EXPECT_EQ(WithoutNo(backup["event"]), WithoutNo(card["event"]));
    EXPECT_EQ(WithoutNo(backup["history"]), WithoutNo(json::array({card["history"][1]})));

    // Backing up the backup must give the same lists again, so a backup folder is itself a valid
    // source.
    const std::string second = Backup(folder, again, "--all");
    ASSERT_FALSE(second.empty());
    const json backup2 = ListJson(second);
    for (const char* list : {"continuous", "event", "history"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(backup2[list], backup[list]);
    }
}

TEST_F(BackupCommand, RefusalsWriteNothing) {
    const fs::path out = NewFolder("refuse");
    // A destination whose name holds '?' is made so that the name check, not a missing folder, is
    // what refuses it.
    fs::create_directories(out / "x?y");
    // A finished backup serves as the source of the second refusal, with itself as destination.
    const std::string made = Backup(*image_, out, "--select event:1");
    ASSERT_FALSE(made.empty());

    struct Refusal {
        std::string source, dest, choice, message;
    };
    const std::vector<Refusal> refusals = {
        {*image_, (out / "missing").string(), "--all", "指定したフォルダが存在していません。"},
        {made, made, "--all", "データのあるSDカード以外を選択してください。"},
        {*image_, (out / "x?y").string(), "--all", "ファイル名に利用できない文字が含まれています。"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.dest);
        // Sorted so that the order of recursive_directory_iterator cannot make two equal trees
        // compare as different.
        const auto entries = [&] {
            std::vector<std::string> v;
            for (const auto& e : fs::recursive_directory_iterator(out)) v.push_back(e.path().string());
            std::sort(v.begin(), v.end());
            return v;
        };
        const auto before = entries();
        const CommandResult c = RunCommand(Cli("backup " + Q(r.source) + " --out " + Q(r.dest) + " " + r.choice));
        EXPECT_NE(c.status, 0);
        EXPECT_NE(c.err.find(r.message), std::string::npos) << c.err;
        // A refused backup leaves the output tree exactly as it was, with no partial folder.
        EXPECT_EQ(entries(), before);
    }
    // Usage errors.
    EXPECT_EQ(RunCommand(Cli("backup " + Q(*image_) + " --out " + Q(out))).status, 2);
    EXPECT_EQ(RunCommand(Cli("backup " + Q(*image_) + " --out " + Q(out) + " --select continuous:4")).status, 2);
    EXPECT_EQ(RunCommand(Cli("backup " + Q(*image_) + " --out " + Q(out) + " --all --select event:1")).status, 2);
}

} // namespace
} // namespace corvid::test
