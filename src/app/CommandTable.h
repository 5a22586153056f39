// Every command of the main window, one row each: its number, menu text, keys and the
// button that runs it too. The window reads its menus, shortcuts, button tooltips and
// command routing from here; when an item is greyed or checked is MenuItemRule's.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace corvid {

struct CommandRow {
    int id;            // the command number (a menu item's; for button-only commands the button's)
    const char* text;  // menu text with its mnemonic, "" for a button without a menu item
    const char* keys;  // shortcuts in Qt's portable form, ';' between several, "" for none
    int button;        // the button that runs the command, 0 for none
};

std::span<const CommandRow> CommandRows();
const CommandRow* FindCommand(int id);
// The command a control (button) or menu item runs: a button's command, else the id.
int CommandOf(int id);
// The button's tooltip: its command's menu text without the mnemonic, or null.
const char* ButtonTooltip(int button);
// A key as the menu shows it after a tab ("Ctrl+O", "→").
std::string MenuKeyText(const char* keys);
// The keys of a row, one by one.
std::vector<std::string> KeysOf(const CommandRow& row);

// A menu's entries in order.
struct MenuEntry {
    enum Kind { Item, Popup, Separator } kind;
    int id;            // command (Item) or popup number (Popup)
    const char* text;  // the popup's text
    std::vector<MenuEntry> entries;   // a popup's items
};
// Menus 200 (ファイル) to 204 (インフォメーション).
std::vector<MenuEntry> MenuLayout(int menu);

// The transport commands in the 再生 menu's order (350 再生 … 354 前コマ).
std::span<const int> TransportCommands();

} // namespace corvid
