/*
 * Holds the main window's command and popup tables and answers lookups on them: a command by id, a
 * command by the button that runs it, a button's tooltip, a row's shortcut keys, the text shown
 * for its first key, and the entries of each drop-down menu. The tables are constexpr arrays
 * searched from the front, so the first row with a matching number wins. The predicates in the
 * rows read a MainWindowState. MenuLayout names commands and popups only by number: items carry no
 * text of their own, and popups take theirs from kPopups.
 */
#include "app/CommandTable.h"

#include <cstring>
#include <map>
#include <string_view>

#include "app/MainWindowState.h"

namespace corvid {

namespace {

using S = MainWindowState;

// Shared by the transport rows, the file-list command and the graph-scale popup, so all of them
// follow the one flag.
bool Loaded(const S& s) { return s.recordingLoaded; }
// Sound controls are greyed only while a recording without sound is shown.
bool SoundControllable(const S& s) { return !(s.recordingLoaded && !s.recordingHasSound); }
// A continuous or event recording is shown.
bool PictureRecording(const S& s) { return s.recordingLoaded && (s.recordingKind == 1 || s.recordingKind == 2); }

// Each row holds the command id, the menu text with its "(&X)" mnemonic, the shortcut keys
// separated by ';', and the number of a button that runs it (0 for none). Up to two predicates on
// the window state and a tooltip follow. The fifth field greys the row, as the sound rows show.
// The sixth is true for the current graph scale, model or map choice.
constexpr CommandRow kRows[] = {
    // 200 ファイル
    {kCmdOpen, "データフォルダを指定(&O)", "Ctrl+O", 8000},
    {kCmdLoadEvent, "イベント記録(&E)", "", 0, [](const S& s) { return s.hasEvent; }},
    {kCmdLoadContinuous, "常時録画(&N)", "", 0, [](const S& s) { return s.hasContinuous; }},
    {kCmdLoadHistory, "履歴記録(&L)", "", 0, [](const S& s) { return s.hasHistory; }},
    {kCmdCloseRecording, "ファイルリスト表示(&F)", "Ctrl+W", 1071, Loaded},
    {kCmdPrint, "印刷(&P)", "", 8003, [](const S& s) { return s.recordingLoaded && s.recordingKind != 4; }},
    {kCmdExit, "終了(&X)", "Ctrl+Q;Alt+F4", 1003},
    // 201 表示
    {kCmdGraphScale1, "拡大", "", 0, nullptr, [](const S& s) { return s.graphScale == 1; }},
    {kCmdGraphScale2, "標準", "", 0, nullptr, [](const S& s) { return s.graphScale == 2; }},
    {kCmdGraphScale3, "縮小1", "", 0, nullptr, [](const S& s) { return s.graphScale == 3; }},
    {kCmdGraphScale4, "縮小2", "", 0, nullptr, [](const S& s) { return s.graphScale == 4; }},
    // 202 再生
    {kCmdPlay, "再生", "", 4014, Loaded},
    {kCmdStop, "停止", "", 4013, Loaded},
    {kCmdFastForward, "早送り", "", 4016, Loaded},
    {kCmdFastReverse, "早戻し", "", 4010, Loaded},
    {kCmdReversePlay, "逆再生", "", 4012, Loaded},
    {kCmdNextFrame, "次コマ", "Right", 4015, Loaded},
    {kCmdPreviousFrame, "前コマ", "Left", 4011, Loaded},
    {kCmdVolumeDown, "音量小さく(&-)", "", 0, SoundControllable},
    {kCmdVolumeUp, "音量大きく(&+)", "", 0, SoundControllable},
    {kCmdMute, "ミュート(&M)", "", 4000, SoundControllable},
    // 203 ツール
    {kCmdRecordSettings, "記録設定(&D)", "", 8008},
    {kCmdFormatCard, "SDカードフォーマット(&S)", "", 0, [](const S& s) { return s.model != kModelNone; }},
    {kCmdStillExport, "静止画変換(&J)", "", 8002, PictureRecording},
    {kCmdMovieExport, "動画変換(&T)", "", 8004, PictureRecording},
    {kCmdLogExport, "ログデータ変換(&L)", "", 8006, [](const S& s) { return s.recordingLoaded && s.recordingKind == 4; }},
    {kCmdBackup, "バックアップ(&B)", "", 8005, [](const S& s) { return s.sourceOpen && s.sourceIsCard; }},
    {kCmdModelK21, "K-21(&1)", "", 0, nullptr, [](const S& s) { return s.model == kModelK21; }},
    {kCmdModelK22, "K-22(&2)", "", 0, nullptr, [](const S& s) { return s.model == kModelK22; }},
    {kCmdMapOn, "地図を表示する(&Y)", "", 0, nullptr, [](const S& s) { return s.MapShown(); }},
    {kCmdMapOff, "地図を表示しない(&N)", "", 0, nullptr, [](const S& s) { return !s.MapShown(); }},
    // 204 インフォメーション
    {kCmdHomePage, "ホームページ(&U)", "", 8009},
    {kCmdMapTerms, "Google Maps/Google Earth追加利用規約", "", 0},
    {kCmdMapPrivacy, "Google Privacy Policy", "", 0},
    {kCmdVersionInfo, "バージョン情報(&A)", "", 0},
    // The picture menu (210); its greying follows the view (PictureMenu.h)
    {kCmdViewStandard, "標準に戻す", "", 0},
    {kCmdViewMirror, "左右反転", "", 0},
    {kCmdViewUpsideDown, "上下反転", "", 0},
    {kCmdViewFrontBack, "前後反転", "", 0},
    {kCmdViewZoomIn, "拡大", "", 0},
    {kCmdViewZoomOut, "縮小", "", 0},
    {kCmdNight, "NIGHTモード", "", 3000},
    // Menu buttons and commands without a menu item
    {kCmdMenuFile, "", "Alt+F", 0},
    {kCmdMenuView, "", "Alt+V", 0},
    {kCmdMenuPlay, "", "Alt+P", 0},
    {kCmdMenuTools, "", "Alt+T", 0},
    {kCmdMenuInfo, "", "Alt+I", 0},
    {kCmdLoad, "", "Ctrl+L", 0},
    {kCmdSelectAll, "", "Ctrl+A", 0},
    {kCmdDeselect, "", "", 0},
    {kCmdMinimise, "", "", 0, nullptr, nullptr, "最小化"},
    {kCmdTabContinuous, "", "", 0},
    {kCmdTabEvent, "", "", 0},
    {kCmdTabHistory, "", "", 0},
    {kCmdTriggerDisplay, "", "", 0},
    {kCmdGraphLarger, "", "", 0, nullptr, nullptr, "グラフ拡大"},
    {kCmdGraphStandard, "", "", 0, nullptr, nullptr, "グラフ標準"},
    {kCmdGraphSmaller, "", "", 0, nullptr, nullptr, "グラフ縮小"},
    {kCmdSearch, "", "", 0, nullptr, nullptr, "検索"},
};

// Popup submenus by id, each with an optional predicate on the window state; MenuLayout needs
// every popup it names to have a row here.
constexpr PopupRow kPopups[] = {
    {kPopupLoad, "読み込み(&L)", [](const S& s) { return s.sourceOpen && !s.recordingLoaded; }},
    {kPopupGraphScale, "加速度センサースケール(&G)", Loaded},
    {kPopupModel, "機種選択(&M)"},
    {kPopupMap, "地図表示選択(&G)", [](const S& s) { return !s.recordingLoaded; }},
};

// The transport order, used both by menu 202 and by TransportCommands, so the two list the same
// commands in the same order.
constexpr int kTransport[] = {kCmdPlay, kCmdStop, kCmdFastForward, kCmdFastReverse,
                              kCmdReversePlay, kCmdNextFrame, kCmdPreviousFrame};

// The text without its "(&X)" mnemonic.
std::string WithoutMnemonic(const char* text)
{
    std::string t(text);
    const size_t open = t.find("(&");
    // Only the first "(&" is looked at, and it is removed only with exactly one byte before the
    // ')'; the size check keeps t[open + 3] in range. For example "音量小さく(&-)" becomes "音量小さく",
    // while "印刷(&P" stays as it is.
    if (open != std::string::npos && t.size() >= open + 4 && t[open + 3] == ')')
        t.erase(open, 4);
    return t;
}

} // namespace

std::span<const CommandRow> CommandRows()
{
    return kRows;
}

const CommandRow* FindCommand(int id)
{
    // The first row with the id wins; nullptr when no row has it.
    for (const CommandRow& row : kRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Maps a button's control number to the command it runs, e.g. 4014 gives kCmdPlay (350); a number
// that no row uses as its button, such as a command id, comes back unchanged.
int CommandOf(int id)
{
    for (const CommandRow& row : kRows)
        if (row.button == id)
            return row.id;
    return id;
}

const char* ButtonTooltip(int button)
{
    // Kept for the life of the program: the rows never change.
    static const std::map<int, std::string> tips = [] {
        std::map<int, std::string> m;
        for (const CommandRow& row : kRows) {
            // An explicit tip wins and is keyed by the button, or by the command id when the row
            // has no button: kCmdMinimise gives 1002 "最小化". Otherwise a button row with menu text
            // uses that text without its mnemonic: button 4000 gives "ミュート".
            if (row.tip)
                m[row.button ? row.button : row.id] = row.tip;
            else if (row.button != 0 && *row.text)
                m[row.button] = WithoutMnemonic(row.text);
        }
        return m;
    }();
    // nullptr for a number with neither a tip nor a button row that has text.
    auto it = tips.find(button);
    return it == tips.end() ? nullptr : it->second.c_str();
}

std::vector<std::string> KeysOf(const CommandRow& row)
{
    std::vector<std::string> keys;
    std::string_view rest(row.keys);
    while (!rest.empty()) {
        // Splits on ';': "Ctrl+Q;Alt+F4" gives "Ctrl+Q" and "Alt+F4", and "" gives no keys. A
        // trailing ';' adds no empty key, because the loop stops once the rest is empty.
        const size_t end = rest.find(';');
        keys.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return keys;
}

std::string MenuKeyText(const char* keys)
{
    // Only the first key is shown, so "Ctrl+Q;Alt+F4" gives "Ctrl+Q"; the arrow keys are shown as
    // arrows.
    std::string first(keys, std::strcspn(keys, ";"));
    if (first == "Right")
        return "→";
    if (first == "Left")
        return "←";
    return first;
}

const PopupRow* FindPopup(int id)
{
    for (const PopupRow& popup : kPopups)
        if (popup.id == id)
            return &popup;
    return nullptr;
}

// Only menus 200 to 204 have entries; any other number gives an empty list.
std::vector<MenuEntry> MenuLayout(int menu)
{
    using E = MenuEntry;
    const E sep{E::Separator, 0, nullptr, {}};
    auto items = [](std::initializer_list<int> ids) {
        std::vector<E> out;
        for (int id : ids)
            out.push_back({E::Item, id, nullptr, {}});
        return out;
    };
    // The popup's text comes from kPopups, so every popup id used below must have a row there.
    auto popup = [](int id, std::vector<E> entries) { return E{E::Popup, id, FindPopup(id)->text, std::move(entries)}; };
    switch (menu) {
    case 200:
        return {{E::Item, kCmdOpen, nullptr, {}},
                popup(kPopupLoad, items({kCmdLoadEvent, kCmdLoadContinuous, kCmdLoadHistory})),
                {E::Item, kCmdCloseRecording, nullptr, {}},
                sep,
                {E::Item, kCmdPrint, nullptr, {}},
                sep,
                {E::Item, kCmdExit, nullptr, {}}};
    case 201:
        return {popup(kPopupGraphScale, items({kCmdGraphScale1, kCmdGraphScale2, kCmdGraphScale3, kCmdGraphScale4}))};
    case 202: {
        std::vector<E> out;
        for (int id : kTransport)
            out.push_back({E::Item, id, nullptr, {}});
        out.push_back(sep);
        for (int id : {kCmdVolumeDown, kCmdVolumeUp, kCmdMute})
            out.push_back({E::Item, id, nullptr, {}});
        return out;
    }
    case 203:
        return {{E::Item, kCmdRecordSettings, nullptr, {}},
                {E::Item, kCmdFormatCard, nullptr, {}},
                sep,
                {E::Item, kCmdStillExport, nullptr, {}},
                {E::Item, kCmdMovieExport, nullptr, {}},
                {E::Item, kCmdLogExport, nullptr, {}},
                {E::Item, kCmdBackup, nullptr, {}},
                sep,
                popup(kPopupModel, items({kCmdModelK21, kCmdModelK22})),
                popup(kPopupMap, items({kCmdMapOn, kCmdMapOff}))};
    case 204:
        return {{E::Item, kCmdHomePage, nullptr, {}}, {E::Item, kCmdMapTerms, nullptr, {}},
                {E::Item, kCmdMapPrivacy, nullptr, {}}, sep, {E::Item, kCmdVersionInfo, nullptr, {}}};
    default:
        return {};
    }
}

std::span<const int> TransportCommands()
{
    return kTransport;
}

} // namespace corvid
