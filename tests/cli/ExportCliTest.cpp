// corvid movie and corvid kml on a small card.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"

using namespace corvid::test;

namespace {

const char* kCard = R"({
  "model": 30, "cardId": "CARD-7", "deviceId": "K22-0007",
  "continuous": {"recordings": [
    {"start": "2024-05-05 10:00:00", "segments": [10], "rate": 5, "keyInterval": 5, "sampleRate": 8000,
     "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90}]}]}
})";

std::filesystem::path Card() {
    static std::filesystem::path p = BuildCard(kCard, "export-cli");
    return p;
}

std::filesystem::path OutDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("corvid-export-cli-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The texts checked are the recorder's Japanese ones: run the tool in a Japanese locale.
std::string Corvid(const std::string& args) { return std::string("env LC_ALL=ja_JP.UTF-8 '") + CORVID_CLI + "' " + args; }

// Counts of the geometries an independent KML reader (GDAL's ogrinfo) finds in a file:
// ogrinfo's geometry summary has one "  POINT : " or "  LINESTRING : n points" line per
// feature, whichever folder (layer) holds it. `read` is false when ogrinfo cannot open the file.
struct KmlGeometries {
    bool read = false;
    int points = 0;
    int lines = 0;
    std::vector<std::string> lineSummaries; // "LINESTRING : 10 points"
};

KmlGeometries ReadWithOgr(const std::filesystem::path& file) {
    KmlGeometries g;
    const CommandResult r = RunCommand("ogrinfo -ro -al -q -fields=NO -geom=SUMMARY '" + file.string() + "'");
    if (r.status != 0) return g;
    g.read = true;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  POINT", 0) == 0) ++g.points;
        if (line.rfind("  LINESTRING", 0) == 0) {
            ++g.lines;
            g.lineSummaries.push_back(line.substr(2));
        }
    }
    return g;
}

} // namespace

TEST(ExportCli, MovieWritesTheChosenRateAndRefusesOthers)
{
    ASSERT_FALSE(Card().empty());
    const auto dir = OutDir("movie");
    const std::string base = "'" + Card().string() + "' --list continuous --index 0 --out '" + dir.string() + "'";
    const CommandResult r =
        RunCommand(Corvid("movie " + base + " --name clip --rate '1コマ/秒' --subtitles date,speed"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"pictures\": 2"), std::string::npos) << r.out;
    const std::string file = (dir / "clip_001.avi").string();
    const CommandResult probe = RunCommand("ffprobe -v error -show_entries stream=codec_name,r_frame_rate,sample_rate "
                                           "-of csv=p=0 '" + file + "'");
    EXPECT_EQ(probe.out, "mjpeg,1000/1001\npcm_u8,8000,0/0\n") << probe.err;

    // 10 frames per second is not offered by a 5 frames-per-second recording.
    const CommandResult bad = RunCommand(Corvid("movie " + base + " --name other --rate '10コマ/秒'"));
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("\"5コマ/秒\" \"1コマ/秒\""), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "other_001.avi"));

    const CommandResult star = RunCommand(Corvid("movie " + base + " --name 'a*b'"));
    EXPECT_NE(star.status, 0);
    EXPECT_NE(star.err.find("ファイル名に利用できない文字が含まれています。"), std::string::npos) << star.err;
    std::filesystem::remove_all(dir);
}

TEST(ExportCli, KmlWritesAValidDocumentWithTheDefaultName)
{
    ASSERT_FALSE(Card().empty());
    const auto dir = OutDir("kml");
    const std::string base = "kml '" + Card().string() + "' --list continuous --index 0 --out '" + dir.string() + "'";
    const CommandResult r = RunCommand(Corvid(base + " --points 5 --colour FF0000 --alpha 100"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto file = dir / "KV_20240505_100000.kml";
    ASSERT_TRUE(std::filesystem::exists(file)) << r.out;
    EXPECT_NE(r.out.find("\"points\": 2, \"routeCoordinates\": 10"), std::string::npos) << r.out;
    EXPECT_EQ(RunCommand("xmllint --noout '" + file.string() + "'").status, 0);
    EXPECT_NE(ReadWhole(file).find("<color>640000FF</color>"), std::string::npos);

    const CommandResult refused = RunCommand(Corvid(base + " --name x --points 32"));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("有効な数値を入力してください。"), std::string::npos);

    // GDAL's KML reader: all 10 frames of the card have a fix (its track holds its one
    // point), so every 5th frame (0 and 5) is a point and the one route runs through all 10.
    if (RunCommand("command -v ogrinfo").status != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed: the independent KML reading is skipped";
    }
    const int frames = 10, density = 5;
    const KmlGeometries read = ReadWithOgr(file);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.points, (frames + density - 1) / density);
    ASSERT_EQ(read.lines, 1);
    EXPECT_EQ(read.lineSummaries[0], "LINESTRING : " + std::to_string(frames) + " points");

    ASSERT_EQ(RunCommand(Corvid(base + " --name noroute --points 5 --no-route")).status, 0);
    const KmlGeometries noRoute = ReadWithOgr(dir / "noroute.kml");
    ASSERT_TRUE(noRoute.read);
    EXPECT_EQ(noRoute.points, (frames + density - 1) / density);
    EXPECT_EQ(noRoute.lines, 0);
    std::filesystem::remove_all(dir);
}

TEST(ExportCli, WriteFailuresNameTheCauseAndThePath)
{
    // A full disk, a read-only folder: the message says which, with the file's path;
    // never the SD card write-protect text for a PC folder, nothing is left behind and
    // the frames are not blamed.
    ASSERT_FALSE(Card().empty());
    struct Case { const char* name; const char* options; const char* command; const char* text; };
    const Case cases[] = {
        {"full", "size=8k", "movie", "保存先の空き容量が不足しています。"},
        {"readonly", "size=1m,ro", "movie", "保存先のフォルダは読み取り専用です。"},
        {"readonly-kml", "size=1m,ro", "kml", "保存先のフォルダは読み取り専用です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = OutDir(std::string("fail-") + c.name);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, c.options) != 0)
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        const std::string cmd = std::string(c.command) + " '" + Card().string() + "' --list continuous --index 0 --out '" +
                                dir.string() + "' --name clip" +
                                (std::string(c.command) == "movie" ? " --rate '5コマ/秒'" : "");
        const CommandResult r = RunCommand(Corvid(cmd));
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
        ::umount(dir.c_str());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(dir.string() + "/clip"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("SDカードが書き込み禁止状態です。"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("some frames could not be read"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(".avi"), std::string::npos) << r.out;
        EXPECT_TRUE(left.empty());
    }
}
