// The main window's state that its commands read, and the rules derived from it that
// need no window: menu enabling and check marks and the title (the volume steps are
// the player's, playback/Volume.h).
#pragma once

#include <cstdint>
#include <string>

#include "playback/PlayMode.h"
#include "playback/Volume.h"
#include "tools/InitialSettings.h"

namespace corvid {

inline constexpr uint8_t kModelNone = 0xFF;
// kModelK21 (20) and kModelK22 (30) come with InitialSettings.h.

struct MainWindowState {
    bool sourceOpen = false;
    bool sourceIsCard = false;
    bool recordingLoaded = false;
    uint8_t recordingKind = 0; // 0 none, 1 continuous, 2 event, 4 history
    bool recordingHasSound = false;
    uint8_t model = kModelNone;
    uint8_t viewMode = kViewModeDrag;
    uint8_t mapFlags = 1; // bit 0 the user wants the map, bit 1 a source has been opened
    bool muted = false;
    int volume = 33; // 8..58
    bool removalNoticeShown = false;
    int graphScale = 2; // 1..4
    // Whether the open source has recordings of each kind.
    bool hasContinuous = false;
    bool hasEvent = false;
    bool hasHistory = false;

    bool MapShown() const { return (mapFlags & 3) == 3; }
};

// Popup entries of the menus, which have no command number of their own.
inline constexpr int kPopupLoad = -1;       // 200 ファイル → 読み込み(&L)
inline constexpr int kPopupGraphScale = -2; // 201 表示 → 加速度センサースケール(&G)
inline constexpr int kPopupModel = -3;      // 203 ツール → 機種選択(&M)
inline constexpr int kPopupMap = -4;        // 203 ツール → 地図表示選択(&G)

struct MenuItemState {
    bool enabled = true;
    bool checked = false;
    friend bool operator==(const MenuItemState&, const MenuItemState&) = default;
};

// Enabled and checked state of a menu item (a command number or a popup above) when
// its menu drops down, as its row in the command table says. Items without a rule
// are enabled and unchecked.
MenuItemState MenuItemRule(int item, const MainWindowState& state);

// "Corvid Mono", "Corvid Mono[K-21]" or "Corvid Mono[K-22]".
std::string WindowTitle(uint8_t model);

} // namespace corvid
