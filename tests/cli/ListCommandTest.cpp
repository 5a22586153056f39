// `corvid list`: the JSON contract on the demo card, the table, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"

namespace corvid::test {
namespace {

using json = nlohmann::ordered_json;

// Collects an object's keys in iteration order. Because json here is ordered_json, that is the
// order the CLI wrote them, so comparing the vector checks the order of the fields as well as
// their names.
std::vector<std::string> Keys(const json& j) {
    std::vector<std::string> k;
    for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
    return k;
}

// Fixture that shares one demo card image across the suite. The path is built once in
// SetUpTestSuite and freed in TearDownTestSuite, so every test reads the same image, and the
// damage test must write to a copy rather than to it.
class ListCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string err;
        // DemoCard returns the image path and fills err when it fails; an empty path stops the
        // suite with that message.
        demo_ = new std::string(DemoCard(&err).string());
        ASSERT_FALSE(demo_->empty()) << err;
    }
    static void TearDownTestSuite() { delete demo_; }
    static std::string* demo_;
};
// Null until SetUpTestSuite runs; every test dereferences it, so each one depends on the suite
// setup having succeeded.
std::string* ListCommand::demo_ = nullptr;

TEST_F(ListCommand, JsonOnTheDemoCardFollowsTheContract) {
    // The executable and card paths are wrapped in single quotes, so the shell passes a path
    // containing spaces as one argument.
    const CommandResult r = RunCommand(std::string("'") + CORVID_CLI + "' list '" + *demo_ + "' --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Parsing with exceptions off returns a discarded value on invalid output, so the next
    // assertion can print the raw stdout instead of throwing.
    const json j = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    // An exact sequence: any reordered, missing or extra top-level field fails.
    EXPECT_EQ(Keys(j),
              (std::vector<std::string>{"result", "isCard", "model", "continuous", "event", "history", "warnings"}));
    // The undamaged card must give an empty warnings array, not a missing field.
    EXPECT_EQ(j["warnings"], json::array());
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["isCard"], true);
    EXPECT_EQ(j["model"], 30);

    const json& c = j["continuous"];
    ASSERT_EQ(c.size(), 4u);
    for (const json& row : c)
        EXPECT_EQ(Keys(row), (std::vector<std::string>{"no", "time", "period", "deviceId", "cardId", "frames",
                                                       "segments"}));
    // Row numbers are strings while frames and segments are integers, so these checks pin both the
    // values and their types.
    EXPECT_EQ(c[0]["no"], "1");
    EXPECT_EQ(c[0]["time"], "2024/05/01 08:59:00");
    EXPECT_EQ(c[0]["period"], "1分");
    EXPECT_EQ(c[0]["deviceId"], "K22-00001");
    EXPECT_EQ(c[0]["cardId"], "DEMO-CARD-01");
    EXPECT_EQ(c[0]["frames"], 1800);
    EXPECT_EQ(c[0]["segments"], 6);
    EXPECT_EQ(c[1]["time"], "2024/05/01 09:00:00");
    EXPECT_EQ(c[1]["period"], "60分");
    EXPECT_EQ(c[1]["frames"], 3600);
    EXPECT_EQ(c[1]["segments"], 12);
    EXPECT_EQ(c[2]["period"], "3分");
    EXPECT_EQ(c[2]["frames"], 900);
    EXPECT_EQ(c[3]["time"], "2024/05/01 10:30:00");
    // The fourth recording's period carries a parking-mode suffix after the minutes.
    EXPECT_EQ(c[3]["period"], "2分 (駐車モード)");

    const json& e = j["event"];
    ASSERT_FALSE(e.empty());
    for (const json& row : e)
        EXPECT_EQ(Keys(row), (std::vector<std::string>{"no", "time", "trigger", "deviceId", "cardId", "frames",
                                                       "segments"}));
    EXPECT_EQ(e[0]["time"], "2024/05/01 08:59:08");
    // For event rows the time is pinned, but only the types of trigger and frames are checked.
    EXPECT_TRUE(e[0]["trigger"].is_string());
    EXPECT_TRUE(e[0]["frames"].is_number_integer());

    const json& h = j["history"];
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(Keys(h[0]), (std::vector<std::string>{"no", "time", "period", "deviceId", "cardId", "records"}));
    EXPECT_EQ(h[0]["time"], "2024/05/01 09:00:00");
    EXPECT_EQ(h[0]["period"], "60分");
    EXPECT_EQ(h[0]["records"], 3600);
}

TEST_F(ListCommand, TableAlignsTheColumns) {
    const CommandResult r = RunCommand(std::string("'") + CORVID_CLI + "' list '" + *demo_ + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("常時録画 (4)"), std::string::npos);
    // The time column starts at the same byte in the header and in the rows of
    // the ASCII-only row numbers ("No." and "1" are padded to one width).
    const auto header = r.out.find("No.  時刻");
    ASSERT_NE(header, std::string::npos);
    // Both "No.  " and "1    " are five bytes long, so the time column starts at byte five in the
    // header and in the first row. Padding of any other width, or a tab, would break this match.
    EXPECT_NE(r.out.find("\n1    2024/05/01 08:59:00  1分"), std::string::npos) << r.out;
}

TEST_F(ListCommand, StatsCountTheSectorsRead) {
    const CommandResult r = RunCommand(std::string("'") + CORVID_CLI + "' list '" + *demo_ + "' --stats");
    ASSERT_EQ(r.status, 0);
    unsigned long long read = 0, total = 0;
    const auto at = r.err.find("sectors read: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // Parsing starts at the found offset, so any text before the stats line is ignored; both
    // numbers must be read.
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "sectors read: %llu of %llu", &read, &total), 2);
    EXPECT_GT(read, 0u);
    EXPECT_EQ(total, 15523840u);
    // read × 100 < total means that fewer than one percent of the card's sectors were read to
    // build the lists.
    EXPECT_LT(read * 100, total);
}

TEST_F(ListCommand, DamageIsSaidOutLoud) {
    // The pass number of the continuous area's first record set to 2 on a card whose
    // area has not wrapped: the same lists, read at a cost near the undamaged one,
    // and a warning in the JSON and on stderr.
    namespace fs = std::filesystem;
    // The pid in the name keeps concurrent runs apart, and cp --sparse=always keeps the copy as
    // sparse as the demo image.
    const fs::path copy = fs::path(*demo_).parent_path() / ("list-damaged-" + std::to_string(::getpid()) + ".img");
    ASSERT_EQ(RunCommand("cp --sparse=always '" + *demo_ + "' '" + copy.string() + "'").status, 0);
    {
        // The stream is opened for reading and writing without truncation, so only the four bytes
        // change. The enclosing block closes the stream, so the write is complete before the CLI
        // reads the copy.
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        // The byte offset is sector 931772 × 512, plus 508 bytes into that sector, where the pass
        // number is stored.
        f.seekp(std::streamoff(931772) * 512 + 508);
        // The bytes 2, 0, 0, 0 hold the value 2 as a little-endian 32-bit integer.
        const char pass[4] = {2, 0, 0, 0};
        f.write(pass, 4);
    }
    // Returns 0 when the stats line is missing or malformed; the positive check on the clean run
    // then catches that case.
    auto sectors = [](const std::string& err) {
        unsigned long long read = 0, total = 0;
        const auto at = err.find("sectors read: ");
        if (at == std::string::npos || std::sscanf(err.c_str() + at, "sectors read: %llu of %llu", &read, &total) != 2)
            return 0ull;
        return read;
    };
    const std::string cli = std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' list ";
    const CommandResult clean = RunCommand(cli + "'" + *demo_ + "' --json --stats");
    const CommandResult damaged = RunCommand(cli + "'" + copy.string() + "' --json --stats");
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_EQ(damaged.status, 0) << damaged.err;
    json a = json::parse(clean.out, nullptr, false), b = json::parse(damaged.out, nullptr, false);
    ASSERT_FALSE(b.is_discarded()) << damaged.out;
    ASSERT_EQ(b["warnings"].size(), 1u) << damaged.out;
    EXPECT_EQ(b["warnings"][0]["where"], "continuous");
    EXPECT_EQ(b["warnings"][0]["sector"], 931772);
    // Once the warnings are dropped, the damaged card's JSON must equal the clean card's field for
    // field. The damage is reported, but it does not change any list.
    a.erase("warnings");
    b.erase("warnings");
    EXPECT_EQ(b, a);
    EXPECT_GT(sectors(clean.err), 0u);
    // The damaged copy's read count is bounded at four times the clean run's.
    EXPECT_LE(sectors(damaged.err), 4 * sectors(clean.err));

    const CommandResult text = RunCommand(cli + "'" + copy.string() + "'");
    EXPECT_EQ(text.status, 0);
    // In text mode the warning goes to stderr with the area and the sector, and the exit status
    // stays 0.
    EXPECT_NE(text.err.find("corvid: warning: continuous, sector 931772: "), std::string::npos) << text.err;
    fs::remove(copy);
}

// A plain TEST rather than the fixture, because it needs no demo card.
TEST(ListCommandFailure, AFailedAnalysisPrintsItsResult) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("list-random-" + std::to_string(::getpid()) + ".img");
    {
        std::ofstream out(file, std::ios::binary);
        // 8192 bytes of i × 37 truncated to char: a fixed pattern that is not a card, so the
        // analysis fails the same way on every run.
        for (int i = 0; i < 8192; ++i) out.put(char(i * 37));
    }
    CommandResult r = RunCommand(std::string("'") + CORVID_CLI + "' list '" + file.string() + "' --json");
    EXPECT_NE(r.status, 0);
    // A failed analysis prints only its result code as JSON, with none of the lists.
    EXPECT_EQ(json::parse(r.out, nullptr, false), json({{"result", 1}}));
    r = RunCommand(std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' list '" + file.string() + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("有効なドライブまたはフォルダではありません。"), std::string::npos);
    fs::remove(file);
    r = RunCommand(std::string("'") + CORVID_CLI + "' list");
    // list with no card path is a usage error, which exits with status 2.
    EXPECT_EQ(r.status, 2);
}

} // namespace
} // namespace corvid::test
