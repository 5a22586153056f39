// The command table and the picture menu: one row per command, button and key; the
// menus, tooltips and routing read from it; the picture menu's greying and checks.
#include "app/CommandTable.h"
#include "app/PictureMenu.h"
#include "playback/SphereCamera.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace corvid {
namespace {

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
        auto find = [&](int id) -> const PictureMenuItem* {
            for (const auto& item : items)
                if (item.id == id)
                    return &item;
            return nullptr;
        };
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front().text, c.status);
        EXPECT_TRUE(items.front().bold);
        EXPECT_FALSE(items.front().enabled);
        EXPECT_EQ(find(501)->enabled, c.reset) << c.state.viewFlags;
        EXPECT_EQ(find(508)->enabled, c.zoomIn) << c.state.zoom;
        EXPECT_EQ(find(509)->enabled, c.zoomOut) << c.state.zoom;
        ASSERT_EQ(find(512) != nullptr, c.hasNight);
        if (c.hasNight)
            EXPECT_EQ(find(512)->checked, c.nightChecked);
    }
}

TEST(CommandTableTest, OneRowPerCommandButtonAndKey)
{
    std::set<int> ids, buttons;
    std::set<std::string> keys;
    for (const CommandRow& row : CommandRows()) {
        EXPECT_TRUE(ids.insert(row.id).second) << "command " << row.id << " twice";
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
    for (int menu = 200; menu <= 204; ++menu) {
        EXPECT_FALSE(MenuLayout(menu).empty()) << menu;
        check(MenuLayout(menu));
    }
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
        if (const CommandRow* row = FindCommand(c.command))
            EXPECT_EQ(MenuKeyText(row->keys), c.keyText) << c.command;
    }
    EXPECT_EQ(CommandOf(1020), 1020);
    EXPECT_EQ(ButtonTooltip(1020), nullptr);
}

} // namespace
} // namespace corvid
