// Hostile cards: a table of damage done to a good card image (and to a backup of
// it) that a user's card may carry. `corvid list` and `corvid frame` must end in
// bounded time with either a result or a clear message, never a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"
#include "card/FileBlockDevice.h"
#include "recording/Analyse.h"
#include "recording/BackupFileHeader.h"
#include "recording/BackupFileWriter.h"
#include "recording/BackupWriter.h"
#include "recording/RecordSource.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;
using Sector = std::array<uint8_t, 512>;

// A card of 1,000,000 sectors with small areas: the continuous ring has wrapped
// (back links across the ring's end), the history ring too.
constexpr uint32_t S = 941472, L = 998927;
constexpr uint32_t kContStart = S + 2, kContEnd = S + 71, kHistStart = S + 102, kHistEnd = S + 105;
const char* kScenario = R"({
 "sectors": 1000000, "paramCount": 1, "deviceId": "HOST", "cardId": "HOSTILE",
 "header": {"historyInterval": 0},
 "areas": {"contStart": 941474, "contEnd": 941543, "eventStart": 941544, "eventEnd": 941573,
           "histStart": 941574, "histEnd": 941577},
 "continuous": {"recordings": [
   {"start": "2024-05-01 10:00:00", "segments": [2, 2], "rate": 5, "keyInterval": 2, "resolution": 1, "sound": false},
   {"start": "2024-05-01 10:05:00", "segments": [2, 2], "rate": 5, "keyInterval": 2, "resolution": 1, "sound": false}]},
 "event": {"recordings": [
   {"kind": 2, "start": "2024-05-01 10:00:05", "segments": [2], "rate": 5, "keyInterval": 2, "resolution": 1,
    "sound": false, "events": [{"segment": 0, "record": 1, "at": 0, "trigger": 1}]}]},
 "history": {"recordings": [
   {"start": "2024-05-01 10:00:00", "records": 13, "pictures": {"area": "continuous", "recording": 1, "step": 1}}]}
})";

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct Image {
    int fd;
    explicit Image(const fs::path& p) : fd(::open(p.c_str(), O_RDWR)) {}
    ~Image() {
        if (fd >= 0) ::close(fd);
    }
    Sector Read(uint64_t s) const {
        Sector b{};
        EXPECT_EQ(::pread(fd, b.data(), 512, off_t(s * 512)), 512);
        return b;
    }
    void Write(uint64_t s, const Sector& b) const { EXPECT_EQ(::pwrite(fd, b.data(), 512, off_t(s * 512)), 512); }
    // Sectors of [first, last] whose first word is tag.
    std::vector<uint32_t> Tagged(uint32_t first, uint32_t last, uint32_t tag) const {
        std::vector<uint32_t> out;
        for (uint32_t s = first; s <= last; ++s)
            if (Le32(Read(s).data()) == tag) out.push_back(s);
        return out;
    }
};

void Truncate(const fs::path& p, uint64_t bytes) { fs::resize_file(p, bytes); }

void RandomSectors(const fs::path& p, std::initializer_list<uint64_t> sectors) {
    Image im(p);
    std::mt19937 rng(11);
    for (uint64_t s : sectors) {
        Sector b;
        for (auto& x : b) x = uint8_t(rng());
        im.Write(s, b);
    }
}

// Every picture record's five back links name the next picture record of the area,
// the last the first: a walk over them goes round for ever unless it is bounded.
void LoopBackLinks(const fs::path& p) {
    Image im(p);
    const auto pics = im.Tagged(kContStart, kContEnd, 0xFFFFD101);
    ASSERT_GE(pics.size(), 3u);
    for (size_t i = 0; i < pics.size(); ++i) {
        Sector b = im.Read(pics[i]);
        for (int level = 0; level < 5; ++level) Put32(b.data() + 452 + 4 * level, pics[(i + 1) % pics.size()]);
        im.Write(pics[i], b);
    }
}

// Every log record's back links and first-record sector point outside the
// history area (before it, after it, past the medium).
void HistoryLinksOutside(const fs::path& p) {
    Image im(p);
    const uint32_t outside[] = {kHistStart - 1, kHistEnd + 1, S, 0xFFFFFFF0u, 7};
    int n = 0;
    for (uint32_t s = kHistStart; s <= kHistEnd; ++s) {
        Sector b = im.Read(s);
        for (int half = 0; half < 2; ++half) {
            uint8_t* r = b.data() + 256 * half;
            for (int level = 0; level < 5; ++level) Put32(r + 178 + 4 * level, outside[(n + level) % 5]);
            Put32(r + 206, outside[n % 5]);
            ++n;
        }
        im.Write(s, b);
    }
}

// Every picture record's picture size runs past its segment (and past the medium).
void PictureSizePastSegment(const fs::path& p) {
    Image im(p);
    const auto pics = im.Tagged(kContStart, kContEnd, 0xFFFFD101);
    ASSERT_FALSE(pics.empty());
    const uint32_t sizes[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 200 * 512, 0x00100000u};
    for (size_t i = 0; i < pics.size(); ++i) {
        Sector b = im.Read(pics[i]);
        Put32(b.data() + 426, sizes[i % 4]);
        im.Write(pics[i], b);
    }
}

struct CardCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
};

const CardCase kCardCases[] = {
    {"TruncatedInsideMbr", [](const fs::path& p) { Truncate(p, 300); }},
    {"TruncatedAfterHeaderCopy1", [](const fs::path& p) { Truncate(p, uint64_t{S + 1} * 512); }},
    {"TruncatedInsideContinuousArea", [](const fs::path& p) { Truncate(p, uint64_t{kContStart + 20} * 512 + 100); }},
    {"TruncatedBeforeHeaderCopy2", [](const fs::path& p) { Truncate(p, uint64_t{L} * 512); }},
    {"RandomSectorsOverBothHeaderCopies", [](const fs::path& p) { RandomSectors(p, {S, S + 1, L - 1, L}); }},
    {"RandomSectorOverHeaderCopy2", [](const fs::path& p) { RandomSectors(p, {L}); }},
    {"RandomSectorOverMbr", [](const fs::path& p) { RandomSectors(p, {0}); }},
    {"BackLinksFormALoop", LoopBackLinks},
    {"HistoryChainPointsOutsideItsArea", HistoryLinksOutside},
    {"PictureSizePointsPastTheSegment", PictureSizePastSegment},
};

class HostileCard : public ::testing::TestWithParam<CardCase> {
protected:
    static void SetUpTestSuite() {
        std::string err;
        good_ = new fs::path(BuildCard(kScenario, "hostile-good", &err));
        ASSERT_FALSE(good_->empty()) << err;
    }
    static void TearDownTestSuite() {
        delete good_;
        good_ = nullptr;
    }
    static fs::path* good_;
};
fs::path* HostileCard::good_ = nullptr;

std::string Cli(const std::string& args) { return std::string("timeout -k 5 60 '") + CORVID_CLI + "' " + args; }

// Ends by itself (timeout's 124, a signal's 128 + n are failures) and, when it
// fails, says why.
void ExpectCleanEnd(const CommandResult& r, const std::string& what) {
    EXPECT_GE(r.status, 0) << what << ": killed by a signal\n" << r.err;
    EXPECT_LT(r.status, 124) << what << ": did not end cleanly (status " << r.status << ")\n" << r.err;
    // A failure says why: a message on stderr, or the JSON result code on stdout.
    if (r.status > 0)
        EXPECT_TRUE(!r.err.empty() || r.out.find("\"result\"") != std::string::npos)
            << what << ": failed without a message";
}

// The damage is what makes the difference: the undamaged card lists all three areas.
TEST(HostileCardBase, TheUndamagedCardListsAllThree) {
    std::string err;
    const fs::path img = BuildCard(kScenario, "hostile-base", &err);
    ASSERT_FALSE(img.empty()) << err;
    const CommandResult list = RunCommand(Cli("list '" + img.string() + "' --json"));
    ASSERT_EQ(list.status, 0) << list.err;
    const auto j = nlohmann::json::parse(list.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_FALSE(j["continuous"].empty());
    EXPECT_FALSE(j["event"].empty());
    EXPECT_FALSE(j["history"].empty());
}

TEST_P(HostileCard, ListAndFrameEndCleanly) {
    ASSERT_NE(good_, nullptr);
    const fs::path img = good_->parent_path() / (std::string("hostile-") + GetParam().name + ".img");
    ASSERT_EQ(RunCommand("cp --sparse=always '" + good_->string() + "' '" + img.string() + "'").status, 0);
    GetParam().damage(img);

    const CommandResult list = RunCommand(Cli("list '" + img.string() + "' --json"));
    ExpectCleanEnd(list, "list");
    if (list.status == 0) {
        const auto j = nlohmann::json::parse(list.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << list.out;
    }
    for (const char* kind : {"continuous", "event", "history"})
        for (const char* frame : {"0", "3"}) {
            const CommandResult f = RunCommand(
                Cli("frame '" + img.string() + "' --list " + kind + " --index 0 --frame " + frame + " --json"));
            ExpectCleanEnd(f, std::string("frame ") + kind + " " + frame);
        }
    fs::remove(img);
}

INSTANTIATE_TEST_SUITE_P(Damage, HostileCard, ::testing::ValuesIn(kCardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A backup folder whose map contradicts itself or its file.
struct MapCase {
    const char* name;
    std::function<void(std::vector<uint8_t>& entries, uint32_t n, uint64_t fileSize)> damage;
};

uint64_t Get64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
void Put64(uint8_t* p, uint64_t v) {
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

const MapCase kMapCases[] = {
    // The control: the undamaged backup lists its recordings (checked below).
    {"Undamaged", nullptr},
    // Range 4 (a recording) lies over range 3's file bytes.
    {"OverlappingRanges", [](std::vector<uint8_t>& m, uint32_t n, uint64_t) {
         ASSERT_GE(n, 5u);
         Put64(&m[32 * 4 + 16], Get64(&m[32 * 3 + 16]));
     }},
    // The last recording range's data lies past the file's end.
    {"RangePastTheFileEnd", [](std::vector<uint8_t>& m, uint32_t n, uint64_t size) {
         Put64(&m[32 * (n - 3) + 16], size + 4096);
     }},
    // A range whose card stretch is enormous and runs off the card.
    {"RangeOffTheCard", [](std::vector<uint8_t>& m, uint32_t n, uint64_t) {
         Put64(&m[32 * 3 + 8], 0xFFFFFFFFFFFFFE00ull + 511);
         Put64(&m[32 * 3 + 24], 0xFFFFFFFFFFFFFFFFull);
     }},
    // Both at once, on the header copies' ranges.
    {"HeaderCopiesOverlapAndOutside", [](std::vector<uint8_t>& m, uint32_t n, uint64_t size) {
         Put64(&m[32 * 1 + 16], Get64(&m[32 * (n - 1) + 16]));
         Put64(&m[32 * (n - 1) + 16], size * 2);
     }},
};

class HostileBackup : public ::testing::TestWithParam<MapCase> {};

TEST_P(HostileBackup, ListEndsCleanly) {
    std::string err;
    const fs::path img = BuildCard(kScenario, "hostile-backup-src", &err);
    ASSERT_FALSE(img.empty()) << err;
    CRecordSource src;
    PickSource(src, img.string());
    ASSERT_EQ(Analyse(src), kDone);
    ASSERT_FALSE(src.continuous.empty());

    CBackupWriter w;
    for (const auto& e : src.continuous) w.PlanBackupFiles(e);
    const uint8_t keys[] = {42};
    ASSERT_TRUE(w.BeginBackupFile(src.ParamCount(), uint64_t{src.header.firstHeaderSector} * 512,
                                  MakeValidTime(2024, 6, 1, 12, 0, 0), keys));
    for (const auto& e : src.continuous) ASSERT_TRUE(w.AddSegmentRanges(e));
    ASSERT_TRUE(w.FinishBackupFile(uint64_t{src.header.lastHeaderSector} * 512));
    const fs::path dir = img.parent_path() / (std::string("hostile-backup-") + GetParam().name);
    fs::create_directories(dir);
    const fs::path file = dir / "VOV.bak";
    std::vector<uint8_t> bytes;
    {
        auto card = FileBlockDevice::Open(img.string(), FileAccess::ReadOnly).device;
        ASSERT_TRUE(card);
        ASSERT_EQ(WriteBackupFile(w, 0, CardRangeReader(*card),
                                  [&](std::span<const uint8_t> d) {
                                      bytes.insert(bytes.end(), d.begin(), d.end());
                                      return true;
                                  }),
                  BackupWriteResult::Written);
    }
    CBackupFileHeader header;
    ASSERT_TRUE(header.Parse(bytes, 0));
    const uint32_t n = uint32_t(header.rangeCount.Get());
    ASSERT_GE(bytes.size(), 48 + 32 * size_t{n});
    // The map is stored scrambled with the file's key byte.
    std::vector<uint8_t> map(bytes.begin() + 48, bytes.begin() + 48 + 32 * n);
    for (auto& b : map) b ^= header.KeyByte();
    if (GetParam().damage) GetParam().damage(map, n, bytes.size());
    for (auto& b : map) b ^= header.KeyByte();
    std::copy(map.begin(), map.end(), bytes.begin() + 48);
    {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    const CommandResult list = RunCommand(Cli("list '" + dir.string() + "' --json"));
    ExpectCleanEnd(list, "list");
    if (!GetParam().damage) {
        ASSERT_EQ(list.status, 0) << list.err;
        const auto j = nlohmann::json::parse(list.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << list.out;
        EXPECT_EQ(j["isCard"], false);
        EXPECT_EQ(j["continuous"].size(), src.continuous.size());
        EXPECT_EQ(j["warnings"], nlohmann::json::array());
    } else {
        // The damaged file is named with the reason, and the exit status says the
        // folder was read only in part.
        EXPECT_EQ(list.status, 3) << list.err;
        const auto j = nlohmann::json::parse(list.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << list.out;
        ASSERT_FALSE(j["warnings"].empty()) << list.out;
        EXPECT_EQ(j["warnings"][0]["where"], file.string());
        const CommandResult text = RunCommand(Cli("list '" + dir.string() + "'"));
        EXPECT_EQ(text.status, 3);
        EXPECT_NE(text.err.find("corvid: warning: " + file.string() + ": "), std::string::npos) << text.err;
    }
    for (const char* frame : {"0", "2"}) {
        const CommandResult f =
            RunCommand(Cli("frame '" + dir.string() + "' --list continuous --index 0 --frame " + frame + " --json"));
        ExpectCleanEnd(f, std::string("frame ") + frame);
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Damage, HostileBackup, ::testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvid::test
