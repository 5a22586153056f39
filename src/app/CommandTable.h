// Every command of the main window, one row each: its number, menu text, keys, the
// button that runs it too, and when it is greyed or checked. The window reads its
// menus, shortcuts, button tooltips and greying from here; which part of the window
// runs a command is that part's own table (PanelCommand).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/CommandIds.h"

namespace corvid {

struct MainWindowState;

// A rule on the window state: whether an item is enabled, or checked.
using StateRule = bool (*)(const MainWindowState&);

struct CommandRow {
    int id;            // the command number (a menu item's; for button-only commands the button's)
    const char* text;  // menu text with its mnemonic, "" for a button without a menu item
    const char* keys;  // shortcuts in Qt's portable form, ';' between several, "" for none
    int button;        // the button that runs the command, 0 for none
    StateRule enabled = nullptr; // null: always enabled
    StateRule checked = nullptr; // null: never checked
    const char* tip = nullptr;   // the button's tooltip when it has no menu text to take it from
};

std::span<const CommandRow> CommandRows();
const CommandRow* FindCommand(int id);
// The command a control (button) or menu item runs: a button's command, else the id.
int CommandOf(int id);
// The button's tooltip: its row's tip, else its command's menu text without the
// mnemonic, or null.
const char* ButtonTooltip(int button);
// A key as the menu shows it after a tab ("Ctrl+O", "→").
std::string MenuKeyText(const char* keys);
// The keys of a row, one by one.
std::vector<std::string> KeysOf(const CommandRow& row);

// A popup inside a menu: it has no command, only its text and when it is greyed.
struct PopupRow {
    int id; // kPopupLoad … kPopupMap (MainWindowState.h)
    const char* text;
    StateRule enabled = nullptr;
};
const PopupRow* FindPopup(int id);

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
