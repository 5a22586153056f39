/*
 * Runs the settings subcommand, which shows a card's recorder settings or changes them the way the
 * settings window would. kEntries maps each control id to an English key, a label and a control
 * kind. FindEntry resolves a user's name against that table, ControlJson reads a control's state
 * from CConfigLogic, and ApplySet makes the same logic calls that a user edit would. RunSettings
 * opens the card (through the write gate when --set is given), loads and checks the header and the
 * password, and loads CConfigLogic. It then either prints the controls, or applies each assignment
 * in order and saves through SaveConfig with a terminal prompt and a host.
 */
#include "cli/SettingsCommand.h"

#include "cli/CommandHelp.h"
#include "platform/DeviceDoor.h"
#include "cli/Messages.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "card/CardDevice.h"
#include "card/SourceConfigFiles.h"
#include "card/WriteGate.h"
#include "cli/TerminalPrompt.h"
#include "recording/CardHeaderState.h"
#include "recording/HeaderLoader.h"
#include "recording/RecordedData.h"
#include "tools/CardPasswordCheck.h"
#include "tools/ConfigLogic.h"
#include "tools/ConfigSave.h"

namespace corvid::cli {
namespace {

using nlohmann::ordered_json;
namespace sid = settings_id;


// The kind decides which CConfigLogic call reads or changes the control and how a --set value is
// parsed. Combo takes an item text or an index, Slider takes digits, Check takes a yes/no word,
// Edit takes any text, Date and Time take three numbers, and Text is read-only.
enum class Kind { Combo, Slider, Check, Edit, Date, Time, Text };

// One row of the table. id is the settings_id used with CConfigLogic. key is the name used by
// --set and as the JSON key. label is the caption, which is empty for the two pickers, so those
// can be named only by key or id.
struct Entry {
    int id;
    const char* key;
    const char* label;
    Kind kind;
};

// The order of this table is the order of the printed table and of the "controls" JSON object.
const Entry kEntries[] = {
    {sid::kRecordMethod, "recordMethod", "録画方法", Kind::Combo},
    {sid::kResolution, "resolution", "解像度", Kind::Combo},
    {sid::kFrameRate, "frameRate", "録画コマ数", Kind::Combo},
    {sid::kEventFrameRate, "eventFrameRate", "イベント記録コマ数", Kind::Text},
    {sid::kEventTime, "eventTime", "イベント記録時間", Kind::Combo},
    {sid::kAudio, "audio", "音声記録", Kind::Combo},
    {sid::kHistoryTime, "historyTime", "履歴記録時間", Kind::Combo},
    {sid::kHistoryRate, "historyRate", "履歴記録コマ数", Kind::Combo},
    {sid::kOverwriteCont, "overwriteContinuous", "上書きモード(常時録画)", Kind::Combo},
    {sid::kOverwriteEvent, "overwriteEvent", "上書きモード(イベント記録)", Kind::Combo},
    {sid::kOverwriteHist, "overwriteHistory", "上書きモード(履歴記録)", Kind::Combo},
    {sid::kBeep, "beep", "ビープ音", Kind::Combo},
    {sid::kCardId, "cardId", "SDカードID", Kind::Edit},
    {sid::kPassword, "password", "パスワード", Kind::Edit},
    {sid::kSetDateTime, "setDateTime", "設定する", Kind::Check},
    {sid::kDatePicker, "date", "", Kind::Date},
    {sid::kTimePicker, "time", "", Kind::Time},
    {sid::kModel, "model", "使用機種", Kind::Combo},
    {sid::kCardModel, "cardModel", "SDカードの設定", Kind::Text},
    {sid::kGSensor, "gSensor", "Gセンサ記録", Kind::Combo},
    {sid::kSimpleMode, "simpleMode", "簡単設定モード", Kind::Check},
    {sid::kSensCommon, "sensitivity", "感度", Kind::Slider},
    {sid::kSensImpact, "impact", "衝撃", Kind::Slider},
    {sid::kSensStartBrake, "startBrake", "急発進/急ブレーキ", Kind::Slider},
    {sid::kSensSteering, "steering", "急ハンドル", Kind::Slider},
    {sid::kSensSuddenBrake, "suddenBrake", "急ブレーキ", Kind::Slider},
    {sid::kSelfAdjust, "selfAdjust", "設置角度検出を実行", Kind::Check},
    {sid::kBattery, "multiBattery", "マルチバッテリー接続", Kind::Combo},
    {sid::kOffTimer, "offTimer", "オフタイマー設定", Kind::Combo},
    {sid::kSettingSource, "settingSource", "利用する設定", Kind::Combo},
};

// Lowers ASCII letters only, so keys match without regard to case, while the bytes of multibyte
// labels pass through unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A name matches an entry by its key (ignoring case), by its decimal id, or by its exact label,
// and the first entry in table order that matches wins.
const Entry* FindEntry(const std::string& name, const CConfigLogic& lg) {
    for (const Entry& e : kEntries) {
        if (Lower(name) == Lower(e.key) || name == std::to_string(e.id)) return &e;
        if (*e.label && name == e.label) return &e;
    }
    // These two spellings equal no label in the table, so they are tried only after the table scan
    // fails, and are mapped by id to the start/brake slider and the password edit.
    if (name == "急発進" || name == "パスワード\n(1000～9999)") {
        for (const Entry& e : kEntries)
            if (e.id == (name == "急発進" ? sid::kSensStartBrake : sid::kPassword)) return &e;
    }
    return nullptr;
}

// The picker values are zero-padded, with a four-digit year and two-digit month and day (and hour,
// minute and second for TimeText). ApplySet reads the same shapes back with sscanf.
std::string DateText(const LocalDateTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.year, t.month, t.day);
    return b;
}
std::string TimeText(const LocalDateTime& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return b;
}

// The start/brake slider's label comes from lg.controls.startBrakeLabel rather than from the
// table; every other entry uses its fixed label.
std::string EntryLabel(const Entry& e, const CConfigLogic& lg) {
    if (e.id == sid::kSensStartBrake) return lg.controls.startBrakeLabel;
    return e.label;
}

// Every kind reports id, label, value, enabled and visible. Combos add index and items, and
// sliders add minimum and maximum. Checks, edits and pickers always report visible true, and the
// event frame rate text is visible only when eventFrameRateVisible is set. The Combo and Slider
// cases dereference lg.Combo and lg.Slider without a test, so every entry of those kinds needs an
// id that those calls resolve.
ordered_json ControlJson(const Entry& e, CConfigLogic& lg) {
    ordered_json j;
    j["id"] = e.id;
    j["label"] = EntryLabel(e, lg);
    const SettingsControls& c = lg.controls;
    switch (e.kind) {
    case Kind::Combo: {
        const ComboControl& combo = *lg.Combo(e.id);
        j["value"] = combo.Text();
        j["index"] = combo.selection;
        j["items"] = combo.items;
        j["enabled"] = combo.enabled;
        j["visible"] = combo.visible;
        break;
    }
    case Kind::Slider: {
        const SliderControl& s = *lg.Slider(e.id);
        j["value"] = s.position;
        j["minimum"] = s.minimum;
        j["maximum"] = s.maximum;
        j["enabled"] = s.enabled;
        j["visible"] = s.visible;
        break;
    }
    case Kind::Check: {
        // Any Check entry other than setDateTime or simpleMode reads selfAdjust, so a new Check
        // entry needs its own branch here.
        const CheckControl& k = e.id == sid::kSetDateTime ? c.setDateTime
                                : e.id == sid::kSimpleMode ? c.simpleMode
                                                           : c.selfAdjust;
        j["value"] = k.checked;
        j["enabled"] = k.enabled;
        j["visible"] = true;
        break;
    }
    case Kind::Edit:
        j["value"] = e.id == sid::kCardId ? c.cardId.text : c.password.text;
        j["enabled"] = true;
        j["visible"] = true;
        break;
    case Kind::Date:
    case Kind::Time:
        j["value"] = e.kind == Kind::Date ? DateText(c.dateTime) : TimeText(c.dateTime);
        j["enabled"] = c.pickersEnabled;
        j["visible"] = true;
        break;
    case Kind::Text:
        j["value"] = e.id == sid::kCardModel ? c.cardModel : c.eventFrameRate;
        j["enabled"] = true;
        j["visible"] = e.id == sid::kCardModel || c.eventFrameRateVisible;
        break;
    }
    return j;
}

// Accepts four words each way, ignoring case. Anything else gives nullopt, which ApplySet reports
// as "cannot set".
std::optional<bool> ParseBool(const std::string& v) {
    const std::string l = Lower(v);
    if (l == "1" || l == "on" || l == "true" || l == "yes") return true;
    if (l == "0" || l == "off" || l == "false" || l == "no") return false;
    return std::nullopt;
}

// Accepts digits only, and at most nine of them, so n * 10 cannot overflow int (the largest value
// is 999999999). A sign, a space or "" gives nullopt.
std::optional<int> ParseInt(const std::string& v) {
    if (v.empty() || v.size() > 9) return std::nullopt;
    int n = 0;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// Applies one NAME=VALUE as the user would change the control; "" on success,
// else the reason.
std::string ApplySet(CConfigLogic& lg, const std::string& assignment) {
    // The text is split at the first '=', so the value may itself contain '=': "a=b=c" gives the
    // value "b=c". An empty value is passed on to the control.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) return "expected NAME=VALUE";
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    const Entry* e = FindEntry(name, lg);
    if (!e) return "unknown setting '" + name + "'";
    switch (e->kind) {
    case Kind::Combo: {
        const ComboControl& combo = *lg.Combo(e->id);
        // The value is first matched against the item texts, and with duplicate texts the last
        // match wins. Only when no text matches is it read as a 0-based index. If neither works,
        // -1 goes to Select, which decides whether it is accepted.
        int index = -1;
        for (size_t i = 0; i < combo.items.size(); ++i)
            if (combo.items[i] == value) index = int(i);
        if (index < 0)
            if (std::optional<int> n = ParseInt(value)) index = *n;
        if (!lg.Select(e->id, index)) return std::string(e->key) + ": cannot choose '" + value + "' now";
        // ChangeModel runs only after a model selection has succeeded.
        if (e->id == sid::kModel) lg.ChangeModel();
        return {};
    }
    case Kind::Slider: {
        const std::optional<int> n = ParseInt(value);
        if (!n || !lg.MoveSlider(e->id, *n)) return std::string(e->key) + ": cannot set '" + value + "' now";
        return {};
    }
    case Kind::Check: {
        const std::optional<bool> b = ParseBool(value);
        if (!b || !lg.SetCheck(e->id, *b)) {
            // The longer reason is given only when the value parsed as a boolean, the entry is
            // setDateTime or selfAdjust, and the inputs have no writable config root. Every other
            // failure gets the generic message.
            const bool needsFiles = e->id == sid::kSetDateTime || e->id == sid::kSelfAdjust;
            if (b && needsFiles && lg.inputs.WritableConfigRoot().empty())
                return std::string(e->key) + ": needs a writable config folder (time.ini, selfadj.ini are written through the "
                                             "card's mounted file system); an image file or a card whose file system is not "
                                             "mounted is only read";
            return std::string(e->key) + ": cannot set '" + value + "' now";
        }
        return {};
    }
    case Kind::Edit:
        if (!lg.SetText(e->id, value)) return std::string(e->key) + ": '" + value + "' cannot be typed here";
        return {};
    case Kind::Date:
    case Kind::Time: {
        LocalDateTime t = lg.controls.dateTime;
        int a = 0, b = 0, c = 0;
        char s1 = 0, s2 = 0;
        // Three numbers separated by any single characters are accepted, so "10:30:00" and
        // "10.30.0" both parse. The kind decides whether they replace the date half or the time
        // half, and the other half keeps lg.controls.dateTime. The numbers are not range-checked
        // here; SetDateTime decides.
        if (std::sscanf(value.c_str(), "%d%c%d%c%d", &a, &s1, &b, &s2, &c) != 5) return std::string(e->key) + ": bad value";
        if (e->kind == Kind::Date) t = {a, b, c, t.hour, t.minute, t.second};
        else t = {t.year, t.month, t.day, a, b, c};
        if (!lg.SetDateTime(t)) return std::string(e->key) + ": cannot set '" + value + "' (tick setDateTime first?)";
        return {};
    }
    case Kind::Text:
        return std::string(e->key) + " is read-only";
    }
    // This is reached only if the kind holds a value that no case handles.
    return "unknown setting";
}

// The dialog's --yes variant: the backup question cannot be answered yes here.
class SettingsPrompt : public TerminalPrompt {
public:
    explicit SettingsPrompt(bool yes) : TerminalPrompt(yes), yes_(yes) {}
    // Under --yes only the three-button question is answered No. Every other question, and every
    // question without --yes, goes to TerminalPrompt::AskButtons.
    PromptAnswer AskButtons(const std::string& caption, const std::string& text, PromptButtons b) override {
        if (yes_ && b == PromptButtons::YesNoCancel) return PromptAnswer::No;
        return TerminalPrompt::AskButtons(caption, text, b);
    }

private:
    bool yes_;
};

// Reads one line with echo turned off, for a PIN or password. It returns nullopt when stdin is not
// a terminal or input has ended. Echo is restored before returning whenever it was turned off. If
// tcgetattr fails, the line is read with echo still on. A trailing '\r' is dropped.
std::optional<std::string> ReadHidden(const std::string& prompt) {
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    std::fprintf(stderr, "%s\n> ", prompt.c_str());
    std::fflush(stderr);
    termios old{};
    const bool haveTerm = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool ok = bool(std::getline(std::cin, line));
    if (haveTerm) ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The newline is printed because the user's Enter was not echoed.
    std::fprintf(stderr, "\n");
    if (!ok) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The save host for this command. Under --yes, AskPassword returns the text now in the password
// edit, which a --set of password may have changed; otherwise it asks with hidden input. RunBackup
// never makes a backup: it prints a note and returns 2. The host keeps lg by reference, so lg must
// outlive it, as it does in RunSettings, where lg is declared first.
class CliHost : public IConfigSaveHost {
public:
    CliHost(bool yes, const CConfigLogic& lg) : yes_(yes), lg_(lg) {}
    std::optional<std::string> AskPassword(const std::string& prompt) override {
        if (yes_) return lg_.controls.password.text;
        return ReadHidden(prompt);
    }
    uint8_t RunBackup() override {
        std::fprintf(stderr, "corvid settings: a backup cannot be made from this command; back the card up first\n");
        return 2;
    }

private:
    bool yes_;
    const CConfigLogic& lg_;
};

// Prints one line for each visible control. Strings are printed as they are, booleans as on or
// off, and numbers as JSON text. "(disabled)" is added for every kind except combos. Newlines in
// labels become spaces so each control stays on one line, and an empty label prints only the key
// and the value.
void PrintTable(CConfigLogic& lg) {
    for (const Entry& e : kEntries) {
        const ordered_json j = ControlJson(e, lg);
        if (!j["visible"].get<bool>()) continue;
        std::string value;
        if (j["value"].is_string()) value = j["value"].get<std::string>();
        else if (j["value"].is_boolean()) value = j["value"].get<bool>() ? "on" : "off";
        else value = j["value"].dump();
        if (!j["enabled"].get<bool>() && e.kind != Kind::Combo) value += " (disabled)";
        std::string label = EntryLabel(e, lg);
        for (char& ch : label)
            if (ch == '\n') ch = ' ';
        std::printf("%-20s %s%s%s\n", e.key, label.c_str(), label.empty() ? "" : ": ", value.c_str());
    }
}

} // namespace

// Exit codes: 0 when the settings were shown, saved or left unchanged; 1 when the card, header,
// password or save fails; 2 for a missing value, more than one source, no terminal without --yes,
// or a failed assignment; 3 when the write gate refuses the card.
int RunSettings(const std::vector<std::string>& args) {
    std::string source;
    std::optional<std::string> pin;
    std::vector<std::string> sets;
    bool json = false, yes = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--yes") {
            yes = true;
        } else if (a == "--set" || a == "--password") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "corvid settings: %s needs a value\n", a.c_str());
                return 2;
            }
            (a == "--set" ? sets.emplace_back(args[++i]) : pin.emplace(args[++i]));
        } else if (a.rfind("--set=", 0) == 0) {
            sets.push_back(a.substr(6));
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, Tr("corvid %s: unknown option '%s'\n"), "settings", a.c_str());
            return UsageError("settings");
        } else if (source.empty()) {
            source = a;
        } else {
            std::fprintf(stderr, Tr("corvid %s: more than one source given\n"), "settings");
            return 2;
        }
    }
    if (source.empty()) {
        return UsageError("settings");
    }
    // Changing settings needs --yes or a terminal on stdin, because saving may ask questions. This
    // is checked before the card is opened.
    if (!sets.empty() && !yes && !::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s\n", Tr(kNeedYes));
        return 2;
    }

    CCardDevice device;
    device.isDrive = true;
    if (!sets.empty()) {
        // Writing: the same safety checks as format and delete-data.
        const CardWriteGate gate = OpenCardForWrite(device, source);
        // A write-protected card prints the message and then the source on a separate line. A
        // refusal exits with 3, and any other gate failure exits with 1.
        if (!gate.IsOpen()) {
            if (gate.verdict == CardWriteVerdict::WriteProtected) std::fprintf(stderr, "%s\n%s\n", Tr(gate.message).c_str(), source.c_str());
            else std::fprintf(stderr, "corvid settings: %s: %s\n", source.c_str(), Tr(gate.message).c_str());
            return gate.verdict == CardWriteVerdict::Refused ? 3 : 1;
        }
    } else if (!device.Open(source)) {
        std::fprintf(stderr, Tr("corvid %s: %s: cannot open the card source\n"), "settings", source.c_str());
        if (device.LastError() != 0)
            std::fprintf(stderr, "corvid %s: %s\n", "settings", CardAccessFailureText(device.LastError()).c_str());
        return 1;
    }
    CardHeaderState state;
    HeaderLoadOptions options;
    options.carPulseOverride = false;
    if (LoadHeader(device, state, options) != 0) {
        std::fprintf(stderr, "%s\ncorvid settings: %s: %s\n", Tr(kNotValidCard), source.c_str(),
                     HeaderLoadErrorText(state).c_str());
        return 1;
    }
    // A password set in either header copy requires the PIN, from --password or else read hidden
    // from a terminal. The PIN is checked against header1's code only.
    if (state.header1.passwordSet.Get() != 0 || state.header2.passwordSet.Get() != 0) {
        if (!pin) pin = ReadHidden(kPasswordPrompt);
        if (!pin) {
            std::fprintf(stderr, Tr("corvid %s: %s: the card has a password; give it with --password PIN\n"), "settings", source.c_str());
            return 1;
        }
        if (!VerifyPassword(*pin, state.header1.passwordCode.Get())) {
            std::fprintf(stderr, "%s\n%s\n", Tr(kPasswordWrong), source.c_str());
            return 1;
        }
    }

    // lg.Load takes header1 and these inputs. ApplySet later checks the inputs' WritableConfigRoot
    // when a file-backed check fails.
    ConfigInputs inputs;
    inputs.configFiles = CardConfigFiles(device);
    inputs.hasRecordedData = HasRecordedData(device, state.header1);
    CConfigLogic lg;
    lg.Load(state.header1, inputs);

    if (sets.empty()) {
        if (json) {
            ordered_json out;
            out["result"] = 0;
            out["source"] = source;
            // Both model codes are reported: the one the logic works with, and the raw code read
            // from the card header.
            out["model"] = lg.modelCode;
            out["cardModel"] = state.header1.modelCode.Get();
            out["unsupported"] = lg.Unsupported();
            out["hasRecordedData"] = inputs.hasRecordedData;
            out["configRoot"] = inputs.WritableConfigRoot();
            out["choiceWord"] = lg.ChoiceWord();
            out["sensitivityWord"] = lg.SensitivityWord();
            ordered_json controls;
            for (const Entry& e : kEntries) controls[e.key] = ControlJson(e, lg);
            out["controls"] = controls;
            std::printf("%s\n", out.dump(2).c_str());
        } else {
            PrintTable(lg);
        }
        return 0;
    }

    // Assignments run in the given order and stop at the first failure, and nothing is saved in
    // that case. Order matters where one control enables another, for example setDateTime=on must
    // come before date or time.
    for (const std::string& s : sets) {
        const std::string problem = ApplySet(lg, s);
        if (!problem.empty()) {
            std::fprintf(stderr, "corvid settings: %s: %s\n", source.c_str(), Tr(problem).c_str());
            return 2;
        }
    }
    // The prompt and the host share the --yes flag. The prompt answers SaveConfig's questions and
    // the host answers its password and backup requests.
    SettingsPrompt prompt(yes);
    CliHost host(yes, lg);
    const SaveReport r = SaveConfig(lg, device, state, prompt, host);
    // Saved and Unchanged exit with 0. Every other outcome exits with 1 and prints its reason,
    // preceded by the need-yes hint if a question found no terminal.
    switch (r.outcome) {
    case SaveOutcome::Saved:
        std::printf("saved%s\n", r.dataDeleted ? " (the recorded data count as deleted)" : "");
        return 0;
    case SaveOutcome::Unchanged:
        std::printf("nothing changed\n");
        return 0;
    default:
        if (prompt.NoTerminal()) std::fprintf(stderr, "%s\n", Tr(kNeedYes));
        std::fprintf(stderr, "corvid settings: not saved: %s\n", r.reason.c_str());
        return 1;
    }
}

} // namespace corvid::cli
