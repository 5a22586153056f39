// The map's rules: when it shows, when it recentres, the map-on menu item, the key
// text, the route colours, how long tiles are kept and their addresses.
#include "app/MapRules.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

TEST(MapRules, ShownOnlyWithBothBitsAConnectionAndAPosition)
{
    const struct {
        uint8_t flags;
        bool online, position, shown;
    } cases[] = {
        {3, true, true, true},  {1, true, true, false},  {2, true, true, false},
        {3, false, true, false}, {3, true, false, false}, {0, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowMapAfterLoad(c.flags, c.online, c.position), c.shown)
            << int(c.flags) << c.online << c.position;
}

TEST(MapRules, RecentresOnPositionChangesOnly)
{
    MapCentre shown;
    // The first valid position centres the map.
    EXPECT_TRUE(ShouldRecentre(3, true, true, 35.1, 139.1, shown, false));
    shown = {true, 35.1, 139.1};
    // The same position again: nothing; a frame without a fix: nothing.
    EXPECT_FALSE(ShouldRecentre(3, true, true, 35.1, 139.1, shown, false));
    EXPECT_FALSE(ShouldRecentre(3, true, false, 35.2, 139.2, shown, false));
    // A new position, or a forced recentre (a slider jump) on a valid position.
    EXPECT_TRUE(ShouldRecentre(3, true, true, 35.2, 139.1, shown, false));
    EXPECT_TRUE(ShouldRecentre(3, true, true, 35.1, 139.1, shown, true));
    // Map off, no source yet, or offline: never.
    EXPECT_FALSE(ShouldRecentre(2, true, true, 35.2, 139.2, shown, true));
    EXPECT_FALSE(ShouldRecentre(1, true, true, 35.2, 139.2, shown, true));
    EXPECT_FALSE(ShouldRecentre(3, false, true, 35.2, 139.2, shown, true));
}

TEST(MapRules, MapOnAsksOnlyWhileOffline)
{
    EXPECT_EQ(MapOnCommand(false, false, false), MapOnAction::AskFirst);
    EXPECT_EQ(MapOnCommand(false, true, true), MapOnAction::AskFirst);
    EXPECT_EQ(MapOnCommand(true, false, true), MapOnAction::ShowDefault);
    EXPECT_EQ(MapOnCommand(true, true, true), MapOnAction::Nothing);
    EXPECT_EQ(MapOnCommand(true, false, false), MapOnAction::Nothing);
}

TEST(MapRules, KeyTextIs84HexDigitsThatDecodeToTheKey)
{
    const std::string text = MapKeyText();
    ASSERT_EQ(text.size(), 84u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DecodeMapKey(text), "corvid-mono:openstreetmap-needs-no-key!");
    EXPECT_EQ(DecodeMapKey(text.substr(2)), "");
    EXPECT_EQ(DecodeMapKey(std::string(84, 'z')), "");
}

TEST(MapRules, DefaultCentreIsNorthEastOfThePageDefault)
{
    EXPECT_NEAR(kMapDefaultLatitude - kMapPageLatitude, 0.0001, 1e-12);
    EXPECT_NEAR(kMapDefaultLongitude - kMapPageLongitude, 0.0001, 1e-12);
}

TEST(MapRules, SpeedColoursRunFromBlueThroughGreenToRed)
{
    EXPECT_EQ(SpeedColour(0), "#0000ff");
    EXPECT_EQ(SpeedColour(50), "#00ff00");
    EXPECT_EQ(SpeedColour(100), "#ff0000");
    EXPECT_EQ(SpeedColour(250), "#ff0000");
    EXPECT_EQ(SpeedColour(-5), "#0000ff");
}

TEST(MapRules, TilesAreKeptAWeekOrUntilTheirLaterExpiry)
{
    // Fetched at 2023-11-14 22:13:20 UTC; a week is 604800 s.
    const int64_t fetched = 1700000000;
    const struct {
        std::optional<int64_t> header;
        int64_t kept;
    } cases[] = {
        {std::nullopt, 1700604800}, // no expiry header: a week
        {1700000000, 1700604800},   // max-age=0
        {1699990000, 1700604800},   // already expired when it came
        {1700086400, 1700604800},   // a day
        {1700604800, 1700604800},   // exactly a week
        {1700604801, 1700604801},   // a second beyond the week: the header's
        {1731536000, 1731536000},   // a year: the header's
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileKeptUntil(fetched, c.header), c.kept) << (c.header ? *c.header : -1);
}

TEST(MapRules, TilePathsOfThePageAreReadBackAndChecked)
{
    const struct {
        const char* path;
        bool ok;
        int z, x, y;
    } cases[] = {
        {"/14/14552/6451", true, 14, 14552, 6451},
        {"/0/0/0", true, 0, 0, 0},
        {"/19/524287/524287", true, 19, 524287, 524287},
        {"/1/2/0", false},       // x beyond 2^z - 1
        {"/2/0/4", false},       // y beyond 2^z - 1
        {"/20/0/0", false},      // deeper than the map zooms
        {"/14/-1/3", false},
        {"/14/1/3.png", false},
        {"/14/1/3/", false},
        {"/14/1", false},
        {"14/1/3", false},
        {"//1/3", false},
        {"/14/99999999/3", false}, // too many digits
        {"", false},
    };
    for (const auto& c : cases) {
        const std::optional<TileKey> tile = ParseTilePath(c.path);
        ASSERT_EQ(tile.has_value(), c.ok) << c.path;
        if (tile) {
            EXPECT_EQ(tile->z, c.z) << c.path;
            EXPECT_EQ(tile->x, c.x) << c.path;
            EXPECT_EQ(tile->y, c.y) << c.path;
        }
    }
}

TEST(MapRules, TileAddressesFollowTheConfiguredTemplate)
{
    const struct {
        const char* urlTemplate;
        TileKey tile;
        const char* address;
    } cases[] = {
        {kDefaultTileUrl, {14, 14552, 6451}, "https://tile.openstreetmap.org/14/14552/6451.png"},
        {"http://127.0.0.1:8080/{z}/{x}/{y}.png", {0, 0, 0}, "http://127.0.0.1:8080/0/0/0.png"},
        // {s}: a, b, c by (x + y) mod 3.
        {"https://{s}.tile.example.org/{z}/{x}/{y}.png", {2, 1, 1}, "https://c.tile.example.org/2/1/1.png"},
        {"https://{s}.tile.example.org/{z}/{x}/{y}.png", {2, 3, 1}, "https://b.tile.example.org/2/3/1.png"},
        {"https://{s}.tile.example.org/{z}/{x}/{y}.png", {2, 0, 0}, "https://a.tile.example.org/2/0/0.png"},
        // {r} (high-density tiles) is not asked for; other names stay as written.
        {"https://t.example.org/{z}/{x}/{y}{r}.png?k={key}", {3, 5, 6}, "https://t.example.org/3/5/6.png?k={key}"},
        {"https://t.example.org/tiles?y={y}&x={x}&z={z}", {3, 5, 6}, "https://t.example.org/tiles?y=6&x=5&z=3"},
        {"https://t.example.org/{z}/{x}/{y", {3, 5, 6}, "https://t.example.org/3/5/{y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileAddress(c.urlTemplate, c.tile), c.address) << c.urlTemplate;
    // The page's own template reads back as the tile it was filled with.
    const std::string page = TileAddress(kTilePageTemplate, {14, 14552, 6451});
    EXPECT_EQ(page, "corvid-tile://tile/14/14552/6451");
    const std::optional<TileKey> back = ParseTilePath(std::string_view(page).substr(std::string("corvid-tile://tile").size()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->x, 14552);
}

} // namespace
} // namespace corvid
