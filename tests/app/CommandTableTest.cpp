// The command table and the picture menu: one row per command, button and key, with
// its greying and check mark; the menus, tooltips and routing read from it; the
// picture menu's greying and checks.
#include "app/CommandTable.h"
#include "app/MainWindowState.h"
#include "app/PictureMenu.h"
#include "playback/SphereCamera.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace corvid {
namespace {

// Each case gives a view state and the expected enabled state of items 501, 508 and 509, whether
// item 512 exists and is checked, and the status heading's text. In the cases the heading differs
// only for the mirrored view, and the unknown flag bit 0x100 alone leaves 501 greyed.
TEST(PictureMenuTest, GreyingAndChecksFollowTheView)
{
    const struct {
        PictureMenuState state;
        bool reset, zoomIn, zoomOut, hasNight, nightChecked;
        const char* status;
    } cases[] = {
        {{0, kInitialZoom, false, true, false}, false, true, true, true, false, "画像状態：正転"},
        {{kViewMirrored, kInitialZoom, true, true, true}, true, true, true, true, true, "画像状態：反転"},
        {{kViewZoomedIn, kMinZoom, false, false, false}, true, false, true, false, false, "画像状態：正転"},
        {{kViewTurned, kMaxZoom, false, true, false}, true, true, false, true, false, "画像状態：正転"},
        {{0x100, 2.0f, false, true, false}, false, true, true, true, false, "画像状態：正転"},
    };
    for (const auto& c : cases) {
        const auto items = PictureMenuItems(c.state);
        // find returns null for an absent id. Items 501, 508 and 509 are dereferenced without a
        // check, so every case must contain them.
        auto find = [&](int id) -> const PictureMenuItem* {
            for (const auto& item : items)
                if (item.id == id)
                    return &item;
            return nullptr;
        };
        // The first item must be the status heading: bold and disabled.
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front().text, c.status);
        EXPECT_TRUE(items.front().bold);
        EXPECT_FALSE(items.front().enabled);
        EXPECT_EQ(find(501)->enabled, c.reset) << c.state.viewFlags;
        EXPECT_EQ(find(508)->enabled, c.zoomIn) << c.state.zoom;
        EXPECT_EQ(find(509)->enabled, c.zoomOut) << c.state.zoom;
        // ASSERT ends this case before a null find(512) could be dereferenced below.
        ASSERT_EQ(find(512) != nullptr, c.hasNight);
        if (c.hasNight)
            EXPECT_EQ(find(512)->checked, c.nightChecked);
    }
}

// With nothing open, the loading and file items are greyed, while 360, the map popup and 390 stay
// enabled and 383 and 331 are checked.
TEST(CommandTableTest, MenuItemsFollowTheWindowState)
{
    MainWindowState none;
    EXPECT_FALSE(MenuItemRule(kPopupLoad, none).enabled);
    EXPECT_FALSE(MenuItemRule(304, none).enabled);
    EXPECT_FALSE(MenuItemRule(370, none).enabled);
    EXPECT_FALSE(MenuItemRule(375, none).enabled);
    EXPECT_FALSE(MenuItemRule(350, none).enabled);
    EXPECT_TRUE(MenuItemRule(360, none).enabled);
    EXPECT_TRUE(MenuItemRule(kPopupMap, none).enabled);
    EXPECT_TRUE(MenuItemRule(383, none).checked); // no source: the map is not shown
    EXPECT_TRUE(MenuItemRule(331, none).checked);
    EXPECT_TRUE(MenuItemRule(390, none).enabled);

    // An open card of model K22 with map flags 3 and an event enables loading and 301, 370 and
    // 375, while 302 and 303 stay greyed.
    MainWindowState open;
    open.sourceOpen = true;
    open.sourceIsCard = true;
    open.model = kModelK22;
    open.mapFlags = 3;
    open.hasEvent = true;
    EXPECT_TRUE(MenuItemRule(kPopupLoad, open).enabled);
    EXPECT_TRUE(MenuItemRule(301, open).enabled);
    EXPECT_FALSE(MenuItemRule(302, open).enabled);
    EXPECT_FALSE(MenuItemRule(303, open).enabled);
    EXPECT_TRUE(MenuItemRule(370, open).enabled);
    EXPECT_TRUE(MenuItemRule(375, open).enabled);
    EXPECT_TRUE(MenuItemRule(401, open).checked);
    EXPECT_FALSE(MenuItemRule(400, open).checked);
    EXPECT_TRUE(MenuItemRule(382, open).checked);

    // Once recording kind 4 is loaded, loading again is greyed, 304 and 374 are enabled, and 360
    // is greyed because the recording has no sound.
    MainWindowState history = open;
    history.recordingLoaded = true;
    history.recordingKind = 4;
    EXPECT_FALSE(MenuItemRule(kPopupLoad, history).enabled);
    EXPECT_TRUE(MenuItemRule(304, history).enabled);
    EXPECT_FALSE(MenuItemRule(305, history).enabled);
    EXPECT_TRUE(MenuItemRule(374, history).enabled);
    EXPECT_FALSE(MenuItemRule(372, history).enabled);
    EXPECT_FALSE(MenuItemRule(360, history).enabled); // no sound
    EXPECT_FALSE(MenuItemRule(kPopupMap, history).enabled);
    EXPECT_TRUE(MenuItemRule(kPopupGraphScale, history).enabled);

    // Kind 2 with sound enables 305, 373, 362 and 356.
    MainWindowState event = history;
    event.recordingKind = 2;
    event.recordingHasSound = true;
    EXPECT_TRUE(MenuItemRule(305, event).enabled);
    EXPECT_TRUE(MenuItemRule(373, event).enabled);
    EXPECT_TRUE(MenuItemRule(362, event).enabled);
    EXPECT_TRUE(MenuItemRule(356, event).enabled);

    // One check mark on the scale in use, on no other.
    for (int scale = 1; scale <= 4; ++scale) {
        MainWindowState s;
        s.graphScale = scale;
        for (int item = kCmdGraphScale1; item <= kCmdGraphScale4; ++item)
            EXPECT_EQ(MenuItemRule(item, s).checked, item - kCmdGraphScale1 + 1 == scale) << scale << " " << item;
    }
    // Items without a rule: enabled and unchecked in any state.
    for (const MainWindowState& s : {none, open, history, event})
        for (int item : {kCmdOpen, kCmdExit, kCmdRecordSettings, kCmdHomePage, kCmdVersionInfo, kPopupModel})
            EXPECT_EQ(MenuItemRule(item, s), (MenuItemState{true, false})) << item;
}

TEST(CommandTableTest, OneRowPerCommandButtonAndKey)
{
    // Sets catch duplicates: insert's second member is false on a repeat, so a command id, a
    // button or a key text used twice fails.
    std::set<int> ids, buttons;
    std::set<std::string> keys;
    for (const CommandRow& row : CommandRows()) {
        EXPECT_TRUE(ids.insert(row.id).second) << "command " << row.id << " twice";
        // Button 0 means the row has no button and is left out of the duplicate check.
        if (row.button)
            EXPECT_TRUE(buttons.insert(row.button).second) << "button " << row.button << " twice";
        for (const std::string& key : KeysOf(row))
            EXPECT_TRUE(keys.insert(key).second) << key << " twice";
    }
    // Every menu item has its row.
    std::function<void(const std::vector<MenuEntry>&)> check = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
            if (e.kind == MenuEntry::Item)
                EXPECT_NE(FindCommand(e.id), nullptr) << e.id;
            check(e.entries);
        }
    };
    // Menus 200 to 204 must each be non-empty, and every item in them, at any depth, must have a
    // command row.
    for (int menu = 200; menu <= 204; ++menu) {
        EXPECT_FALSE(MenuLayout(menu).empty()) << menu;
        check(MenuLayout(menu));
    }
    // Each case maps a control id to its command, tooltip and menu key text. Control 5020 routes
    // to command 5020 itself.
    const struct {
        int control, command;
        const char* tip;
        const char* keyText;
    } cases[] = {
        {4014, 350, "再生", ""}, {4011, 354, "前コマ", "←"}, {8000, 300, "データフォルダを指定", "Ctrl+O"},
        {1003, 306, "終了", "Ctrl+Q"}, {3000, 512, "NIGHTモード", ""}, {4000, 362, "ミュート", ""},
        {5020, 5020, "グラフ拡大", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandOf(c.control), c.command) << c.control;
        ASSERT_NE(ButtonTooltip(c.control), nullptr) << c.control;
        EXPECT_STREQ(ButtonTooltip(c.control), c.tip);
        // The key text is checked only when the command has a row.
        if (const CommandRow* row = FindCommand(c.command))
            EXPECT_EQ(MenuKeyText(row->keys), c.keyText) << c.command;
    }
    // Control 1020 routes to itself but has no tooltip.
    EXPECT_EQ(CommandOf(1020), 1020);
    EXPECT_EQ(ButtonTooltip(1020), nullptr);
}

} // namespace
} // namespace corvid
