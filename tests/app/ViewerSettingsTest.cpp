/*
 * Tests the viewer's settings text, one line per setting of the form "[Tag]\tvalue".
 * FormatViewerSettings writes [WPos], [IDir], [SVol], [Mute] and [GMPV] in a fixed order, and
 * [MapT] and [MapC] only when they are set. ParseViewerSettings reads that text back, replacing
 * out-of-range values. StoredPositionApplies decides whether a saved window position is used.
 * LoadViewerSettings and SaveViewerSettings go through a file, and ResolveOutputFolder picks the
 * output folder, creating the default one under the documents folder.
 */
#include "app/ViewerSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvid {
namespace {

TEST(ViewerSettings, WrittenInTheFixedOrder)
{
    ViewerSettings s;
    s.hasPosition = true;
    s.left = 100;
    s.top = 80;
    s.width = 1170;
    s.height = 830;
    s.outputFolder = "/home/u/Documents/Orvane/Corvid Mono/";
    s.volume = 43;
    s.muted = true;
    s.mapFlags = 3;
    // A map flags value of 3 is written as GMPV 1, so the round trip below reads back 1, not 3.
    EXPECT_EQ(FormatViewerSettings(s), "[WPos]\t100, 80, 1170, 830\n"
                                       "[IDir]\t/home/u/Documents/Orvane/Corvid Mono/\n"
                                       "[SVol]\t43\n[Mute]\t1\n[GMPV]\t1\n");
    ViewerSettings back;
    ParseViewerSettings(FormatViewerSettings(s), back);
    EXPECT_TRUE(back.hasPosition);
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.top, 80);
    EXPECT_EQ(back.width, 1170);
    EXPECT_EQ(back.height, 830);
    EXPECT_EQ(back.outputFolder, s.outputFolder);
    EXPECT_EQ(back.volume, 43);
    EXPECT_TRUE(back.muted);
    EXPECT_EQ(back.mapFlags, 1);
}

TEST(ViewerSettings, OddValuesAreReadTheViewersWay)
{
    struct Case {
        const char* text;
        int volume;
        uint8_t mapFlags;
        bool muted;
    };
    // An empty text gives the defaults: volume 33, map flags 1, not muted. Volume 100 reads as 58,
    // while 3 is kept. GMPV 2 reads as 1, and both 0 and 3 read as 0. Any non-zero Mute, here 7
    // with a CRLF ending, means muted. Tags are matched exactly: [SVOL] and the unknown [Other]
    // are skipped.
    const Case cases[] = {
        {"[SVol]\t100\n", 58, 1, false},
        {"[SVol]\t3\n", 3, 1, false},
        {"[GMPV]\t2\n", 33, 1, false},
        {"[GMPV]\t0\n", 33, 0, false},
        {"[GMPV]\t3\n", 33, 0, false},
        {"[Mute]\t7\r\n", 33, 1, true},
        {"[Other]\t1\n[SVOL]\t40\n", 33, 1, false},
        {"", 33, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ViewerSettings s;
        ParseViewerSettings(c.text, s);
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.mapFlags, c.mapFlags);
        EXPECT_EQ(s.muted, c.muted);
        // No case has a [WPos] line, so the position must stay unset.
        EXPECT_FALSE(s.hasPosition);
    }
}

TEST(ViewerSettings, StoredPositionOnlyInsideTheScreen)
{
    auto at = [](const char* line) {
        ViewerSettings s;
        ParseViewerSettings(line, s);
        return s;
    };
    // On a 1920x1080 screen, (100, 80) applies. A corner at 0, 0, a negative top, or a left equal
    // to the screen width does not. A default ViewerSettings with no position does not either.
    EXPECT_TRUE(StoredPositionApplies(at("[WPos]\t100, 80, 1170, 830\n"), 1920, 1080));
    EXPECT_FALSE(StoredPositionApplies(at("[WPos]\t0, 0, 1170, 830\n"), 1920, 1080));
    EXPECT_FALSE(StoredPositionApplies(at("[WPos]\t100, -5, 1170, 830\n"), 1920, 1080));
    EXPECT_FALSE(StoredPositionApplies(at("[WPos]\t1920, 80, 1170, 830\n"), 1920, 1080));
    EXPECT_FALSE(StoredPositionApplies(at("[WPos]\t100\n"), 1920, 1080)); // y is missing: 0
    EXPECT_FALSE(StoredPositionApplies(ViewerSettings{}, 1920, 1080));
}

TEST(ViewerSettings, FileRoundTripAndDefaultOutputFolder)
{
    namespace fs = std::filesystem;
    // The folder is removed first so that a file left by an earlier run cannot make the
    // missing-file load succeed.
    fs::path dir = fs::path(testing::TempDir()) / "corvid-ui-settings";
    fs::remove_all(dir);
    fs::create_directories(dir / "docs");
    const std::string file = (dir / "pcsw.ini").string();
    ViewerSettings missing;
    // A missing file makes the load return false but leaves the defaults in place, such as volume
    // 33.
    EXPECT_FALSE(LoadViewerSettings(file, missing));
    EXPECT_EQ(missing.volume, 33);

    ViewerSettings s;
    s.volume = 8;
    s.outputFolder = "/x/y z";
    ASSERT_TRUE(SaveViewerSettings(file, s));
    ViewerSettings back;
    ASSERT_TRUE(LoadViewerSettings(file, back));
    EXPECT_EQ(back.volume, 8);
    EXPECT_EQ(back.outputFolder, "/x/y z");
    // Saving into a folder that does not exist fails, so the save does not create parent folders.
    EXPECT_FALSE(SaveViewerSettings((dir / "no-such" / "pcsw.ini").string(), s));

    const std::string docs = (dir / "docs").string();
    // An empty folder and a nonexistent folder both resolve to the default under docs, which gets
    // created. An existing folder is returned as given, with no trailing slash added.
    EXPECT_EQ(ResolveOutputFolder("", docs), docs + "/Orvane/Corvid Mono/");
    EXPECT_TRUE(fs::is_directory(dir / "docs" / "Orvane" / "Corvid Mono"));
    EXPECT_EQ(ResolveOutputFolder("/does/not/exist", docs), docs + "/Orvane/Corvid Mono/");
    EXPECT_EQ(ResolveOutputFolder(dir.string(), docs), dir.string());
}

} // namespace
} // namespace corvid

namespace corvid {
namespace {

TEST(ViewerSettings, MapServersAreKeptOnlyWhenSet)
{
    ViewerSettings s;
    // Default settings write no map line at all. Once set, [MapT] and [MapC] follow [GMPV] in that
    // order.
    EXPECT_EQ(FormatViewerSettings(s).find("[Map"), std::string::npos);
    ParseViewerSettings("[GMPV]\t1\n[MapT]\thttp://tiles.example.org/{z}/{x}/{y}.png\n[MapC]\tcheck.example:8081\n", s);
    EXPECT_EQ(s.tileUrl, "http://tiles.example.org/{z}/{x}/{y}.png");
    EXPECT_EQ(s.checkHost, "check.example:8081");
    const std::string text = FormatViewerSettings(s);
    EXPECT_NE(text.find("[GMPV]\t1\n[MapT]\thttp://tiles.example.org/{z}/{x}/{y}.png\n[MapC]\tcheck.example:8081\n"),
              std::string::npos);
    ViewerSettings back;
    ParseViewerSettings(text, back);
    EXPECT_EQ(back.tileUrl, s.tileUrl);
    EXPECT_EQ(back.checkHost, s.checkHost);
}

} // namespace
} // namespace corvid
