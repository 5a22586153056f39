// corvid search over a history recording: the stops, an axis threshold, both together,
// the cut of a threshold above 9.99 G, and its usage errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "cli/CliRunner.h"

using namespace corvid::test;

namespace {

// 20 one-second records: stops at records 6 and 15, X at 0.8 G on record 8 only,
// and Y at -12 G (beyond any threshold) on record 12.
const char* kCard = R"({
  "model": 30, "cardId": "CARD-S", "deviceId": "K22-0012",
  "history": {"recordings": [
    {"start": "2024-05-01 10:00:00", "records": 20,
     "track": [
       {"t": 0, "lat": 35.680, "lon": 139.760, "speed": 30, "acc": [0, 0, 1000]},
       {"t": 5, "lat": 35.681, "lon": 139.761, "speed": 30, "acc": [0, 0, 1000]},
       {"t": 6, "lat": 35.681, "lon": 139.761, "speed": 0, "acc": [0, 0, 1000]},
       {"t": 7, "speed": 0, "lat": 35.681, "lon": 139.761, "acc": [0, 0, 1000]},
       {"t": 8, "speed": 0, "lat": 35.681, "lon": 139.761, "acc": [800, 0, 1000]},
       {"t": 9, "speed": 0, "lat": 35.681, "lon": 139.761, "acc": [0, 0, 1000]},
       {"t": 10, "lat": 35.682, "lon": 139.762, "speed": 20, "acc": [0, 0, 1000]},
       {"t": 11, "lat": 35.682, "lon": 139.762, "speed": 20, "acc": [0, 0, 1000]},
       {"t": 12, "lat": 35.682, "lon": 139.762, "speed": 20, "acc": [0, -12000, 1000]},
       {"t": 13, "lat": 35.682, "lon": 139.762, "speed": 20, "acc": [0, 0, 1000]},
       {"t": 14, "lat": 35.685, "lon": 139.765, "speed": 20, "acc": [0, 0, 1000]},
       {"t": 15, "lat": 35.685, "lon": 139.765, "speed": 0, "acc": [0, 0, 1000]}]}]}
})";

std::string Card()
{
    static std::string p = BuildCard(kCard, "search-cli").string();
    return p;
}

std::string Corvid(const std::string& args)
{
    return std::string("'") + CORVID_CLI + "' search '" + Card() + "' " + args;
}

struct Hit {
    unsigned frame;
    const char* time;
};

void ExpectHits(const std::string& args, int result, std::initializer_list<Hit> hits)
{
    const CommandResult r = RunCommand(Corvid(args + " --json"));
    ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"], result) << args;
    ASSERT_EQ(j["hits"].size(), hits.size()) << args << "\n" << r.out;
    size_t k = 0;
    for (const Hit& h : hits) {
        EXPECT_EQ(j["hits"][k]["no"], k + 1) << args;
        EXPECT_EQ(j["hits"][k]["frame"], h.frame) << args;
        EXPECT_EQ(j["hits"][k]["time"], h.time) << args;
        ++k;
    }
}

TEST(SearchCli, FindsTheScenariosMoments)
{
    // Threshold 0: the two stops.
    ExpectHits("--index 0 --speed 0", 0, {{6, "2024/05/01 10:00:06"}, {15, "2024/05/01 10:00:15"}});
    // 15 km/h: reached again at record 10 only (record 0, already at 30, is never a hit).
    ExpectHits("--index 0 --speed 15", 0, {{10, "2024/05/01 10:00:10"}});
    // 0.50 G on X alone.
    ExpectHits("--index 0 --accel-x 0.50", 0, {{8, "2024/05/01 10:00:08"}});
    // Speed and X together: never at the same record.
    ExpectHits("--index 0 --speed 0 --accel-x 0.5", 0, {});
    // 15 G is cut to 9.99 G: the -12 G on Y still crosses it.
    ExpectHits("--index 0 --accel-y 15", 0, {{12, "2024/05/01 10:00:12"}});
}

TEST(SearchCli, UsageErrors)
{
    for (const char* args : {"--index 0", "--speed 0", "--index 0 --speed -1", "--index x --speed 0",
                              "--index 0 --accel-x abc"}) {
        const CommandResult r = RunCommand(Corvid(args));
        EXPECT_EQ(r.status, 2) << args;
    }
    const CommandResult missing = RunCommand(Corvid("--index 3 --speed 0"));
    EXPECT_NE(missing.status, 0);
}

} // namespace
