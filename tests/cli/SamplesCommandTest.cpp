// `corvid samples`: the CSV and GPX of a recording agree, frame by frame, with what
// `corvid frame --json` shows, and GPSBabel reads the GPX.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CliRunner.h"

namespace corvid::test {
namespace {

namespace fs = std::filesystem;

// 20 frames at 5 per second: a fix for 2 s, none for 1 s, then a fix again; negative
// accelerations below a hundredth of G; and a history recording of 8 log records on
// a track in the southern and western hemispheres.
const char* kSamplesCard = R"({
  "model": 30, "header": {"historyInterval": 1},
  "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [10, 10], "rate": 5, "keyInterval": 5,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 36, "heading": 90, "acc": [-5, -200, 1000]},
               {"t": 2, "gps": false, "lat": 35.68, "lon": 139.76, "speed": 72, "heading": 90, "acc": [-300, 1234, 900]},
               {"t": 3, "lat": 35.70, "lon": 139.80, "speed": 18, "heading": 180, "acc": [0, 0, 1000]}]}]},
  "history": {"recordings": [
    {"start": "2024-05-01 12:00:00", "records": 8,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 40, "heading": 10, "acc": [7, -8, 990]},
               {"t": 4, "lat": 35.69, "lon": 139.75, "speed": 20, "heading": 350, "acc": [-70, 80, 1010]}]}]}
})";

// TZ=Asia/Tokyo fixes the local zone, so CSV times carry +09:00 and GPX times are written in UTC,
// nine hours earlier.
std::string Tool() { return std::string("TZ=Asia/Tokyo '") + CORVID_CLI + "'"; }

fs::path Card() {
    // Built once and cached in a static. A failed build leaves the path empty, records a non-fatal
    // failure and is retried on the next call.
    static fs::path card;
    if (card.empty()) {
        std::string err;
        card = BuildCard(kSamplesCard, "samples-cli", &err);
        EXPECT_FALSE(card.empty()) << err;
    }
    return card;
}

// Splits the text into lines and each line at commas, with no quoting. std::getline drops a final
// empty cell, so a line ending in a comma gets one appended: "a,," yields a, empty, empty. This
// keeps all eight cells in rows that have no fix.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, ',')) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

// "35°41'22.33\"N" in decimal degrees (negative for S and W); NaN for a placeholder.
double DegreesOf(const std::string& text) {
    // Matches degrees, minutes, decimal seconds and a hemisphere letter anywhere in the text. For
    // 35°41'22.33"N this gives 35 + 41/60 + 22.33/3600 ≈ 35.689536.
    static const std::regex dms(R"((\d+)°(\d+)'([\d.]+)\"([NSEW]))");
    std::smatch m;
    // Text with no match, such as a placeholder, gives NaN, which the no-fix branch tests with
    // isnan.
    if (!std::regex_search(text, m, dms)) return std::nan("");
    const double v = std::stod(m[1]) + std::stod(m[2]) / 60 + std::stod(m[3]) / 3600;
    return (m[4] == "S" || m[4] == "W") ? -v : v;
}

// Removes only leading spaces; trailing spaces are kept.
std::string Trim(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// One recording list to check: its number of frames, and how many of those frames have a GPS fix.
struct ListCase {
    const char* list;
    int frames;
    int fixes;
};

// Continuous has 20 frames at 5 a second. The 5 frames in the second without a fix, from 2 s to 3
// s, drop out, which leaves 15. All 8 history records carry a fix.
const ListCase kLists[] = {{"continuous", 20, 15}, {"history", 8, 8}};

// Runs `frame --json` once per frame, so each list costs one process per frame plus one for the
// CSV.
TEST(SamplesCommand, CsvAgreesWithFrameOnEveryFrame) {
    const fs::path card = Card();
    ASSERT_FALSE(card.empty());
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.list);
        const CommandResult r =
            RunCommand(Tool() + " samples '" + card.string() + "' --list " + c.list + " --index 0 --csv");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = CsvRows(r.out);
        // One header row plus one row per frame.
        ASSERT_EQ(int(rows.size()), c.frames + 1);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "frame,time,speed_kmh,acc_x_g,acc_y_g,acc_z_g,latitude,longitude");
        int fixes = 0;
        for (int f = 0; f < c.frames; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const auto& row = rows[size_t(f) + 1];
            ASSERT_EQ(row.size(), 8u);
            EXPECT_EQ(row[0], std::to_string(f));
            const CommandResult j = RunCommand(Tool() + " frame '" + card.string() + "' --list " + c.list +
                                               " --index 0 --frame " + std::to_string(f) + " --json");
            ASSERT_EQ(j.status, 0) << j.err;
            const auto json = nlohmann::json::parse(j.out);
            // Time: "2024/05/01 10:00:00" against "2024-05-01T10:00:00+09:00".
            std::string time = json["time"].get<std::string>();
            // Turns "2024/05/01 10:00:00" into "2024-05-01T10:00:00" by replacing slashes with
            // dashes and the space with a T.
            for (char& ch : time) ch = ch == '/' ? '-' : ch == ' ' ? 'T' : ch;
            EXPECT_EQ(row[1], time + "+09:00");
            // Accelerations: the frame texts drop the thousandths digit.
            const char* acc[] = {"accX", "accY", "accZ"};
            for (int k = 0; k < 3; ++k) {
                // A CSV cell such as "-0.200" loses its last digit to become "-0.20", which must
                // equal the trimmed frame text.
                const std::string& g = row[3 + k];
                ASSERT_GE(g.size(), 5u);
                EXPECT_EQ(g.substr(0, g.size() - 1), Trim(json[acc[k]].get<std::string>())) << acc[k];
            }
            const std::string speed = json["speed"].get<std::string>();
            // A speed of "--" marks a frame without a fix: every GPS cell must be empty, and the
            // latitude text must not parse as degrees.
            if (speed == "--") {
                EXPECT_EQ(row[2], "");
                EXPECT_EQ(row[6], "");
                EXPECT_EQ(row[7], "");
                EXPECT_TRUE(std::isnan(DegreesOf(json["latitude"].get<std::string>())));
                continue;
            }
            ++fixes;
            // Only whole km/h are compared: "36.000" truncates to 36, which must equal the frame's
            // speed text.
            EXPECT_EQ(long(std::stod(row[2])), std::stol(speed));
            ASSERT_NE(row[6].find('.'), std::string::npos);
            EXPECT_EQ(row[6].size() - row[6].find('.') - 1, 7u) << row[6];
            // The texts' seconds have two decimals: half a hundredth of a second of arc.
            EXPECT_NEAR(std::stod(row[6]), DegreesOf(json["latitude"].get<std::string>()), 0.005 / 3600 + 1e-7);
            EXPECT_NEAR(std::stod(row[7]), DegreesOf(json["longitude"].get<std::string>()), 0.005 / 3600 + 1e-7);
        }
        EXPECT_EQ(fixes, c.fixes);
    }
}

// Runs without --csv, so CSV output is the default format.
TEST(SamplesCommand, ScenarioValuesInTheCsv) {
    const CommandResult r = RunCommand(Tool() + " samples '" + Card().string() + "' --list continuous --index 0");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = CsvRows(r.out);
    // 21 rows: the header plus 20 frames.
    ASSERT_GE(rows.size(), 21u);
    // Frame 0 as the scenario writes it; -5 thousandths stay -0.005.
    EXPECT_EQ(rows[1][1], "2024-05-01T10:00:00+09:00");
    EXPECT_EQ(rows[1][2], "36.000");
    EXPECT_EQ(rows[1][3], "-0.005");
    EXPECT_EQ(rows[1][4], "-0.200");
    EXPECT_EQ(rows[1][5], "1.000");
    // 2.4 s: no fix; Y is 1234 + (0 − 1234) × 0.4 = 740.4 → 740.
    EXPECT_EQ(rows[13][4], "0.740");
    // Frame 12 falls in the second without a fix, so its latitude cell is empty.
    EXPECT_EQ(rows[13][6], "");
}

TEST(SamplesCommand, GpsBabelReadsTheTrack) {
    if (std::system("command -v gpsbabel >/dev/null 2>&1") != 0) GTEST_SKIP() << "gpsbabel is not installed";
    const fs::path card = Card();
    ASSERT_FALSE(card.empty());
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.list);
        // A fixed name for each list under the temp directory; the file is removed at the end of
        // each pass.
        const fs::path gpx = fs::temp_directory_path() / (std::string("corvid-samples-") + c.list + ".gpx");
        const CommandResult w = RunCommand(Tool() + " samples '" + card.string() + "' --list " + c.list +
                                           " --index 0 --gpx --out '" + gpx.string() + "'");
        ASSERT_EQ(w.status, 0) << w.err;
        const CommandResult b = RunCommand("gpsbabel -i gpx -f '" + gpx.string() + "' -o csv -F -");
        ASSERT_EQ(b.status, 0) << b.err;
        const auto points = CsvRows(b.out);
        // One point per frame that has a fix; frames without a fix write no point.
        EXPECT_EQ(int(points.size()), c.fixes) << b.out;
        // The same points as the CSV's rows with a fix, in order.
        const auto rows = CsvRows(RunCommand(Tool() + " samples '" + card.string() + "' --list " + c.list +
                                             " --index 0 --csv").out);
        size_t p = 0;
        // Walks the CSV rows, skips those with an empty latitude, and pairs the p-th fix with the
        // p-th point. stod skips any leading spaces in the cells.
        for (size_t i = 1; i < rows.size(); ++i) {
            if (rows[i][6].empty()) continue;
            ASSERT_LT(p, points.size());
            EXPECT_NEAR(std::stod(points[p][0]), std::stod(rows[i][6]), 1e-5);
            EXPECT_NEAR(std::stod(points[p][1]), std::stod(rows[i][7]), 1e-5);
            ++p;
        }
        // Times in UTC: 10:00 in Tokyo is 01:00 UTC.
        const CommandResult u = RunCommand("gpsbabel -t -i gpx -f '" + gpx.string() + "' -o unicsv -F -");
        ASSERT_EQ(u.status, 0) << u.err;
        // The history recording starts at 12:00 in Tokyo, which is 03:00 UTC. The list name's
        // first letter picks which time to expect.
        EXPECT_NE(u.out.find(std::string(",2024/05/01,") + (c.list[0] == 'c' ? "01:00:00" : "03:00:00")),
                  std::string::npos)
            << u.out;
        fs::remove(gpx);
    }
}

TEST(SamplesCommand, WrongArgumentsAndMissingRecordings) {
    // --csv and --gpx together, or an unknown list name, are usage errors with status 2.
    EXPECT_EQ(RunCommand(Tool() + " samples '" + Card().string() + "' --list continuous --index 0 --csv --gpx").status, 2);
    EXPECT_EQ(RunCommand(Tool() + " samples '" + Card().string() + "' --list nowhere --index 0").status, 2);
    // The card has no event recording, so index 0 fails with status 1 and a message that names the
    // list.
    const CommandResult r = RunCommand(Tool() + " samples '" + Card().string() + "' --list event --index 0");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("event"), std::string::npos) << r.err;
}

} // namespace
} // namespace corvid::test
