// The controls of the record settings dialog as plain values: combo boxes with
// their item texts and selection, sliders, check boxes, edit boxes and the two
// date-time pickers, each with its enabled and visible flags. The dialog copies
// these values into its widgets (whose object names are the control ids below)
// and back; the logic (ConfigLogic.h) fills and changes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/TimeIni.h"

namespace corvid {

// Control ids of the record settings dialog.
namespace settings_id {
inline constexpr int kDialog = 132;
inline constexpr int kSave = 1;                 // "SDカードへ保存"
inline constexpr int kCancel = 2;
inline constexpr int kChangeModel = 20005;      // "機種変更を実行"
inline constexpr int kFormat = 20006;           // "SDカードフォーマット"
inline constexpr int kDeleteData = 20007;       // "録画データ削除"
inline constexpr int kBackup = 20008;           // "バックアップ"
inline constexpr int kRecordMethod = 25800;
inline constexpr int kResolution = 25801;       // K-22 only
inline constexpr int kResolutionLabel = 20301;
inline constexpr int kFrameRate = 25802;
inline constexpr int kEventFrameRate = 20103;   // read-only, with "常時＋イベント"
inline constexpr int kEventTime = 20807;
inline constexpr int kAudio = 20810;
inline constexpr int kHistoryTime = 20805;
inline constexpr int kHistoryRate = 20811;
inline constexpr int kOverwriteCont = 20900;
inline constexpr int kOverwriteEvent = 20901;
inline constexpr int kOverwriteHist = 20902;
inline constexpr int kBeep = 21000;
inline constexpr int kCardId = 20100;
inline constexpr int kPassword = 20101;
inline constexpr int kSetDateTime = 20202;
inline constexpr int kDatePicker = 21300;
inline constexpr int kTimePicker = 21301;
inline constexpr int kModel = 21002;
inline constexpr int kCardModel = 20102;        // read-only
inline constexpr int kGSensor = 21100;
inline constexpr int kSimpleMode = 20200;
inline constexpr int kSelfAdjust = 20201;
inline constexpr int kSensCommon = 20700;
inline constexpr int kSensImpact = 20701;
inline constexpr int kSensStartBrake = 20702;
inline constexpr int kSensSteering = 20703;
inline constexpr int kSensSuddenBrake = 20705;  // K-22 only
inline constexpr int kSensStartBrakeLabel = 20622;
inline constexpr int kSensSuddenBrakeLabel = 20625;
inline constexpr int kSensCommonValue = 20630;  // value labels of the sliders ("%d")
inline constexpr int kSensImpactValue = 20631;
inline constexpr int kSensStartBrakeValue = 20632;
inline constexpr int kSensSteeringValue = 20633;
inline constexpr int kSensSuddenBrakeValue = 20635;
inline constexpr int kBattery = 20903;
inline constexpr int kSettingSource = 20904;
inline constexpr int kOffTimer = 20905;
} // namespace settings_id

// Texts of the record settings dialog.
namespace settings_text {
inline constexpr const char* kCaption = "記録設定";
inline constexpr const char* kDash = "---";
inline constexpr const char* kSensitive = "敏感\n(1)";
inline constexpr const char* kInsensitive = "鈍感\n(9)";
inline constexpr const char* kStartBrakeK21 = "急発進/急ブレーキ";
inline constexpr const char* kStartK22 = "急発進";
inline constexpr const char* kUnsupportedModel = "非対応の機種";
inline constexpr const char* kCloseButton = "閉じる";
} // namespace settings_text

struct ComboControl {
    std::vector<std::string> items;
    int selection = -1;                 // -1: nothing selected
    bool enabled = true;
    bool visible = true;

    // The selected item's text ("" when none).
    std::string Text() const;
    // Whether the combo shows the single "---" item.
    bool IsDash() const;
};

// A slider with its value label ("%d" of the position); the name label and the
// value label follow the slider's enabled and visible flags.
struct SliderControl {
    int position = 1;
    int minimum = 1;
    int maximum = 9;
    bool enabled = true;
    bool visible = true;
    bool ticks = false;                 // a tick at every step
    std::string valueText = "1";
};

struct CheckControl {
    bool checked = false;
    bool enabled = true;
};

struct EditControl {
    std::string text;                   // UTF-8
    bool enabled = true;
};

struct SettingsControls {
    ComboControl recordMethod;          // 25800 "録画方法"
    ComboControl resolution;            // 25801 "解像度" (with label 20301; K-22 only)
    ComboControl frameRate;             // 25802 "録画コマ数"
    std::string eventFrameRate;         // 20103 "イベント記録コマ数" (read-only text)
    bool eventFrameRateVisible = false;
    ComboControl eventTime;             // 20807 "イベント記録時間"
    ComboControl audio;                 // 20810 "音声記録"
    ComboControl historyTime;           // 20805 "履歴記録時間"
    ComboControl historyRate;           // 20811 "履歴記録コマ数"
    ComboControl overwriteCont;         // 20900 "上書きモード" 常時録画 (its label follows `enabled`)
    ComboControl overwriteEvent;        // 20901 "上書きモード" イベント記録
    ComboControl overwriteHist;         // 20902 "上書きモード" 履歴記録
    ComboControl beep;                  // 21000 "ビープ音"
    EditControl cardId;                 // 20100 "SDカードID"
    EditControl password;               // 20101 "パスワード\n(1000～9999)", digits only, at most 4
    CheckControl setDateTime;           // 20202 "設定する"
    LocalDateTime dateTime;             // pickers 21300 (date) and 21301 (time)
    bool pickersEnabled = false;
    ComboControl model;                 // 21002 "使用機種"
    std::string cardModel;              // 20102 "SDカードの設定" (read-only text)
    ComboControl gSensor;               // 21100 "Gセンサ記録"
    CheckControl simpleMode;            // 20200 "簡単設定モード"
    SliderControl sensCommon;           // 20700 "感度"
    SliderControl sensImpact;           // 20701 "衝撃"
    SliderControl sensStartBrake;       // 20702 "急発進/急ブレーキ" (K-22: "急発進")
    SliderControl sensSteering;         // 20703 "急ハンドル"
    SliderControl sensSuddenBrake;      // 20705 "急ブレーキ" (K-22 only; labels 20625, 20635)
    std::string startBrakeLabel;        // 20622
    CheckControl selfAdjust;            // 20201 "設置角度検出を実行"
    ComboControl battery;               // 20903 "マルチバッテリー接続"
    ComboControl offTimer;              // 20905 "オフタイマー設定"
    ComboControl settingSource;         // 20904 "利用する設定"
    // View-only (a backup folder): 20006, 20007, 20008 and the save button are
    // disabled and the cancel button reads "閉じる".
    bool saveEnabled = true;
    bool toolButtonsEnabled = true;     // 20006, 20007
    bool backupEnabled = true;          // 20008: disabled when the card holds no recorded data
    std::string cancelText = "キャンセル";
};

// The item lists, in order.
namespace settings_items {
const std::vector<std::string>& RecordMethod();  // "常時録画", "イベント記録", "常時＋イベント"
const std::vector<std::string>& Resolution();
const std::vector<std::string>& FrameRate();     // all nine
const std::vector<std::string>& EventTime();
const std::vector<std::string>& OnOff();         // "ON", "OFF"
const std::vector<std::string>& HistoryTime();
const std::vector<std::string>& HistoryRate();
const std::vector<std::string>& Model();         // "K-21", "K-22"
const std::vector<std::string>& GSensor();       // "有効", "無効"
const std::vector<std::string>& Battery();       // "接続する", "接続しない"
const std::vector<std::string>& OffTimer();
const std::vector<std::string>& SettingSource();
} // namespace settings_items

// Number of per-second frame-rate choices ("30コマ/秒" … "1コマ/秒").
inline constexpr int kPerSecondRates = 5;

} // namespace corvid
