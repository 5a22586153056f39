// The map's rules: when it shows, when it recentres, the map-on menu item, the key
// text and the route colours.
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

} // namespace
} // namespace corvid
