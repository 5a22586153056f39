/*
 * Runs the tool's info command on built card images and checks its JSON and table output. It
 * covers both header copies of a good card, the name shown for each model code, and a checksum
 * failure after one bit of header copy two is flipped. It also checks the refusals for random
 * data, a missing file and wrong argument counts. Cards come from a JSON scenario through
 * BuildCard, and FlipByte damages an image in place.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "cli/CliRunner.h"

namespace fs = std::filesystem;
using corvid::test::BuildCard;
using corvid::test::RunCommand;

namespace {

// A non-ASCII cardId and distinct marks let each field be traced back to its source in both header
// copies.
const char* kScenario = R"({
  "model": 30,
  "paramCount": 1,
  "cardId": "車両12",
  "generation": 7,
  "marks": {"continuous": 3, "event": 4, "history": 5},
  "formatTime": "2013-05-01 10:20:30"
})";

std::string Info(const fs::path& img, bool json = true) {
    return std::string("'") + CORVID_CLI + "' info '" + img.string() + "'" + (json ? " --json" : "");
}

// Flips one byte of the image in place.
void FlipByte(const fs::path& img, uint64_t pos) {
    // Reads, changes and writes back one byte at its absolute offset; flipping the lowest bit
    // always changes the value.
    int fd = ::open(img.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t b = 0;
    ASSERT_EQ(::pread(fd, &b, 1, off_t(pos)), 1);
    b ^= 0x01;
    ASSERT_EQ(::pwrite(fd, &b, 1, off_t(pos)), 1);
    ::close(fd);
}

} // namespace

TEST(CorvidInfo, PrintsBothHeaderCopiesOfAGoodCard) {
    std::string err;
    const fs::path img = BuildCard(kScenario, "info-good", &err);
    ASSERT_FALSE(img.empty()) << err;

    const auto r = RunCommand(Info(img));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["model"], 30);
    EXPECT_EQ(j["modelName"], "K-22");
    // The recorder's layout of an 8 GB card: FAT partition at 63, recorder partition behind it.
    ASSERT_EQ(j["partitions"].size(), 2u);
    EXPECT_EQ(j["partitions"][0]["firstSector"], 63);
    EXPECT_EQ(j["partitions"][0]["sectorCount"], 931707);
    // S is where the recorder partition starts, directly behind the FAT partition: 63 + 931707 =
    // 931770.
    EXPECT_EQ(j["S"], 931770);
    EXPECT_EQ(j["N"], 1);
    EXPECT_TRUE(j["checksum"]["ok"].get<bool>());
    for (const char* copy : {"header1", "header2"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(j[copy]["formatMagic"], "KV_FORMAT_1.01__");
        EXPECT_EQ(j[copy]["generation"], 7);
        EXPECT_EQ(j[copy]["contMark"], 3);
        EXPECT_EQ(j[copy]["eventMark"], 4);
        EXPECT_EQ(j[copy]["histMark"], 5);
        // The scenario's 2013-05-01 is printed with slashes.
        EXPECT_EQ(j[copy]["formatTime"], "2013/05/01 10:20:30");
        EXPECT_EQ(j[copy]["settings"]["cardId"], "車両12");
    }
    EXPECT_EQ(j["params1"].size(), 1u);
    EXPECT_EQ(j["params2"].size(), 1u);

    // The table form carries the same fields.
    const auto table = RunCommand(Info(img, false));
    EXPECT_EQ(table.status, 0);
    // The table form names fields by dotted paths.
    EXPECT_NE(table.out.find("header2.settings.cardId"), std::string::npos);
    EXPECT_NE(table.out.find("K-22"), std::string::npos);
}

TEST(CorvidInfo, ModelNames) {
    struct Case { int model; const char* name; };
    // Model 40 has no name of its own and gets a fallback text instead of a model name.
    for (const Case c : {Case{20, "K-21"}, Case{30, "K-22"}, Case{40, "非対応の機種"}}) {
        SCOPED_TRACE(c.model);
        std::string err;
        const fs::path img = BuildCard("{\"model\": " + std::to_string(c.model) + "}",
                                       "info-model-" + std::to_string(c.model), &err);
        ASSERT_FALSE(img.empty()) << err;
        const auto r = RunCommand(Info(img));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["modelName"], c.name);
    }
}

TEST(CorvidInfo, AByteChangedInHeaderCopyTwoFailsTheChecksum) {
    std::string err;
    const fs::path img = BuildCard(kScenario, "info-copy2", &err);
    ASSERT_FALSE(img.empty()) << err;
    const auto before = nlohmann::json::parse(RunCommand(Info(img)).out);
    // L, the sector of header copy two, is read from the undamaged card's output.
    const uint64_t L = before["L"].get<uint64_t>();
    FlipByte(img, L * 512 + 446); // a byte of copy 2's contStart

    const auto r = RunCommand(Info(img));
    // The damage shows three ways: status 1, result 1 and checksum.ok false, with a message naming
    // the checksum.
    EXPECT_EQ(r.status, 1);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_FALSE(j["checksum"]["ok"].get<bool>());
    EXPECT_NE(r.err.find("checksum"), std::string::npos) << r.err;
}

TEST(CorvidInfo, RandomBytesAreNotACard) {
    const fs::path img = fs::temp_directory_path() / ("corvid-random-" + std::to_string(::getpid()) + ".img");
    {
        // A fixed seed makes the 10 MiB of bytes the same on every run: ten writes of a 1 MiB
        // buffer.
        std::mt19937 rng(1234);
        std::ofstream out(img, std::ios::binary);
        std::vector<char> buf(1 << 20);
        for (int i = 0; i < 10; ++i) {
            for (char& c : buf) c = char(rng());
            out.write(buf.data(), std::streamsize(buf.size()));
        }
    }
    const auto r = RunCommand(Info(img, false));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a readable recorder card"), std::string::npos) << r.err;
    fs::remove(img);
}

TEST(CorvidInfo, MissingSourceAndBadArguments) {
    // A missing file is a runtime failure with status 1; no source or two sources is a usage error
    // with 2.
    const auto missing = RunCommand(std::string("'") + CORVID_CLI + "' info /no/such/card.img");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
    EXPECT_EQ(RunCommand(std::string("'") + CORVID_CLI + "' info").status, 2);
    EXPECT_EQ(RunCommand(std::string("'") + CORVID_CLI + "' info a b").status, 2);
}
