/*
 * Answers combo box queries and supplies each combo's fixed item list. Every list is built once,
 * on first call, as a function-local static and returned by reference, so callers may keep the
 * reference. A combo's selection indexes these lists directly, so the item order is what the
 * settings values map to.
 */
#include "tools/SettingsControls.h"

namespace corvid {

std::string ComboControl::Text() const {
    // Any selection outside the items, including -1 for none, gives an empty text.
    if (selection < 0 || size_t(selection) >= items.size()) return {};
    return items[size_t(selection)];
}

// Only a combo reduced to exactly the one "---" item counts. "---" among other items does not.
bool ComboControl::IsDash() const { return items.size() == 1 && items[0] == settings_text::kDash; }

namespace settings_items {

const std::vector<std::string>& RecordMethod() {
    static const std::vector<std::string> v = {"常時録画", "イベント記録", "常時＋イベント"};
    return v;
}
const std::vector<std::string>& Resolution() {
    static const std::vector<std::string> v = {"低(1280x640)", "中(2048x1024)", "高(2560x1280)"};
    return v;
}
const std::vector<std::string>& FrameRate() {
    // The first five items are the per-second rates counted by kPerSecondRates, followed by the
    // per-minute and per-hour ones.
    static const std::vector<std::string> v = {"30コマ/秒", "15コマ/秒", "10コマ/秒", "5コマ/秒", "1コマ/秒",
                                               "2コマ/分",  "1コマ/分",  "12コマ/時", "6コマ/時"};
    return v;
}
const std::vector<std::string>& EventTime() {
    // The bracketed total is the sum of the two numbers, for example 18 + 12 = 30 in "18,12
    // [30秒]".
    static const std::vector<std::string> v = {
        "10,10 [20秒]", "12,8 [20秒]",  "15,5 [20秒]",  "18,12 [30秒]", "20,10 [30秒]", "20,20 [40秒]",
        "25,15 [40秒]", "30,10 [40秒]", "30,20 [50秒]", "25,25 [50秒]", "30,30 [60秒]"};
    return v;
}
const std::vector<std::string>& OnOff() {
    static const std::vector<std::string> v = {"ON", "OFF"};
    return v;
}
const std::vector<std::string>& HistoryTime() {
    static const std::vector<std::string> v = {"24時間", "168時間", "480時間"};
    return v;
}
const std::vector<std::string>& HistoryRate() {
    static const std::vector<std::string> v = {"1コマ/秒", "2コマ/秒"};
    return v;
}
const std::vector<std::string>& Model() {
    static const std::vector<std::string> v = {"K-21", "K-22"};
    return v;
}
const std::vector<std::string>& GSensor() {
    static const std::vector<std::string> v = {"有効", "無効"};
    return v;
}
const std::vector<std::string>& Battery() {
    static const std::vector<std::string> v = {"接続する", "接続しない"};
    return v;
}
const std::vector<std::string>& OffTimer() {
    // "使用しない" comes first, so selection 0 means no off timer.
    static const std::vector<std::string> v = {"使用しない", "0.5時間", "1時間", "2時間",
                                               "3時間",     "4時間",   "6時間", "12時間"};
    return v;
}
const std::vector<std::string>& SettingSource() {
    static const std::vector<std::string> v = {"Corvid設定", "ディップスイッチ設定"};
    return v;
}

} // namespace settings_items

} // namespace corvid
