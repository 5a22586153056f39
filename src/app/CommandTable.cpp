#include "app/CommandTable.h"

#include <cstring>
#include <map>
#include <string_view>

#include "app/MainWindowState.h"

namespace corvid {

namespace {

constexpr CommandRow kRows[] = {
    // 200 ファイル
    {300, "データフォルダを指定(&O)", "Ctrl+O", 8000},
    {301, "イベント記録(&E)", "", 0},
    {302, "常時録画(&N)", "", 0},
    {303, "履歴記録(&L)", "", 0},
    {304, "ファイルリスト表示(&F)", "Ctrl+W", 1071},
    {305, "印刷(&P)", "", 8003},
    {306, "終了(&X)", "Ctrl+Q;Alt+F4", 1003},
    // 201 表示
    {330, "拡大", "", 0},
    {331, "標準", "", 0},
    {332, "縮小1", "", 0},
    {333, "縮小2", "", 0},
    // 202 再生
    {350, "再生", "", 4014},
    {356, "停止", "", 4013},
    {351, "早送り", "", 4016},
    {355, "早戻し", "", 4010},
    {353, "逆再生", "", 4012},
    {352, "次コマ", "Right", 4015},
    {354, "前コマ", "Left", 4011},
    {360, "音量小さく(&-)", "", 0},
    {361, "音量大きく(&+)", "", 0},
    {362, "ミュート(&M)", "", 4000},
    // 203 ツール
    {371, "記録設定(&D)", "", 8008},
    {370, "SDカードフォーマット(&S)", "", 0},
    {373, "静止画変換(&J)", "", 8002},
    {372, "動画変換(&T)", "", 8004},
    {374, "ログデータ変換(&L)", "", 8006},
    {375, "バックアップ(&B)", "", 8005},
    {400, "K-21(&1)", "", 0},
    {401, "K-22(&2)", "", 0},
    {382, "地図を表示する(&Y)", "", 0},
    {383, "地図を表示しない(&N)", "", 0},
    // 204 インフォメーション
    {391, "ホームページ(&U)", "", 8009},
    {392, "Google Maps/Google Earth追加利用規約", "", 0},
    {393, "Google Privacy Policy", "", 0},
    {390, "バージョン情報(&A)", "", 0},
    // The picture menu (210)
    {501, "標準に戻す", "", 0},
    {505, "左右反転", "", 0},
    {506, "上下反転", "", 0},
    {507, "前後反転", "", 0},
    {508, "拡大", "", 0},
    {509, "縮小", "", 0},
    {512, "NIGHTモード", "", 3000},
    // Menu buttons and commands without a menu item
    {7000, "", "Alt+F", 0},
    {7001, "", "Alt+V", 0},
    {7002, "", "Alt+P", 0},
    {7003, "", "Alt+T", 0},
    {7004, "", "Alt+I", 0},
    {1070, "", "Ctrl+L", 0},
    {1110, "", "Ctrl+A", 0},
    {1002, "", "", 0},
};

// Tooltips of buttons whose command has no menu item.
constexpr struct {
    int button;
    const char* text;
} kOwnTips[] = {
    {5020, "グラフ拡大"}, {5021, "グラフ標準"}, {5022, "グラフ縮小"}, {6020, "検索"}, {1002, "最小化"},
};

constexpr int kTransport[] = {350, 356, 351, 355, 353, 352, 354};

// The text without its "(&X)" mnemonic.
std::string WithoutMnemonic(const char* text)
{
    std::string t(text);
    const size_t open = t.find("(&");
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
    for (const CommandRow& row : kRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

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
        for (const CommandRow& row : kRows)
            if (row.button != 0 && *row.text)
                m[row.button] = WithoutMnemonic(row.text);
        for (const auto& own : kOwnTips)
            m[own.button] = own.text;
        return m;
    }();
    auto it = tips.find(button);
    return it == tips.end() ? nullptr : it->second.c_str();
}

std::vector<std::string> KeysOf(const CommandRow& row)
{
    std::vector<std::string> keys;
    std::string_view rest(row.keys);
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        keys.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return keys;
}

std::string MenuKeyText(const char* keys)
{
    std::string first(keys, std::strcspn(keys, ";"));
    if (first == "Right")
        return "→";
    if (first == "Left")
        return "←";
    return first;
}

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
    switch (menu) {
    case 200:
        return {{E::Item, 300, nullptr, {}},
                {E::Popup, kPopupLoad, "読み込み(&L)", items({301, 302, 303})},
                {E::Item, 304, nullptr, {}},
                sep,
                {E::Item, 305, nullptr, {}},
                sep,
                {E::Item, 306, nullptr, {}}};
    case 201:
        return {{E::Popup, kPopupGraphScale, "加速度センサースケール(&G)", items({330, 331, 332, 333})}};
    case 202: {
        std::vector<E> out;
        for (int id : kTransport)
            out.push_back({E::Item, id, nullptr, {}});
        out.push_back(sep);
        for (int id : {360, 361, 362})
            out.push_back({E::Item, id, nullptr, {}});
        return out;
    }
    case 203:
        return {{E::Item, 371, nullptr, {}},
                {E::Item, 370, nullptr, {}},
                sep,
                {E::Item, 373, nullptr, {}},
                {E::Item, 372, nullptr, {}},
                {E::Item, 374, nullptr, {}},
                {E::Item, 375, nullptr, {}},
                sep,
                {E::Popup, kPopupModel, "機種選択(&M)", items({400, 401})},
                {E::Popup, kPopupMap, "地図表示選択(&G)", items({382, 383})}};
    case 204:
        return {{E::Item, 391, nullptr, {}}, {E::Item, 392, nullptr, {}}, {E::Item, 393, nullptr, {}}, sep,
                {E::Item, 390, nullptr, {}}};
    default:
        return {};
    }
}

std::span<const int> TransportCommands()
{
    return kTransport;
}

} // namespace corvid
