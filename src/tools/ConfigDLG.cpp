/*
 * Shows a modal Qt settings dialog whose widgets mirror the CConfigLogic state held in logic_.
 * User actions are passed to logic_, and Refresh copies the whole state back into the widgets, so
 * the widgets never hold their own truth. Each widget is registered under a numeric id by Bind,
 * which also names it with that id. LoadCard or LoadView must fill logic_ and state_ before the
 * dialog is shown. Saving runs SaveConfig with a host that supplies the password and backup hooks.
 * The format, deletion and backup tools first check that the card is present, and after a
 * successful run the card is read again.
 */
#include "tools/ConfigDLG.h"

#include "card/CardDevice.h"
#include "card/SourceConfigFiles.h"
#include "card/SDFormatDLG.h"
#include "card/WriteGate.h"
#include "platform/Messages.h"
#include "recording/HeaderChoices.h"
#include "recording/HeaderLoader.h"
#include "recording/RecordedData.h"
#include "tools/PasswdDLG.h"
#include "tools/SDDataDelDLG.h"
#include "ui/MessageEvent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace corvid {

namespace {

namespace sid = settings_id;
namespace tx = settings_text;

// Shown when the card at path_ cannot be opened before a card tool starts.
constexpr const char* kNoCard = "SDカードが挿入されていません。";

// Both overloads treat their input as UTF-8, which the Japanese labels and logic texts need.
QString Utf8(const std::string& s)
{
    return QString::fromStdString(s);
}

QString Utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// The combos in the order of the form, with their labels.
struct ComboPlace {
    int id;
    const char* label;
};

// Array order sets the row order within each group box; the frame-rate row is followed by the
// event-rate row.
constexpr ComboPlace kRecordingCombos[] = {
    {sid::kRecordMethod, "録画方法"}, {sid::kResolution, "解像度"}, {sid::kFrameRate, "録画コマ数"},
    {sid::kEventTime, "イベント記録時間"}, {sid::kAudio, "音声記録"},
};
constexpr ComboPlace kHistoryCombos[] = {{sid::kHistoryTime, "履歴記録時間"}, {sid::kHistoryRate, "履歴記録コマ数"}};
constexpr ComboPlace kOverwriteCombos[] = {
    {sid::kOverwriteCont, "常時録画"}, {sid::kOverwriteEvent, "イベント記録"}, {sid::kOverwriteHist, "履歴記録"}};
constexpr ComboPlace kOtherCombos[] = {
    {sid::kBeep, "ビープ音"}, {sid::kBattery, "マルチバッテリー接続"}, {sid::kOffTimer, "オフタイマー設定"},
    {sid::kSettingSource, "利用する設定"}};

// valueId names the label that shows the slider's number. labelId lets the name label be found by
// id; the start-brake label's text is replaced per model in Refresh.
struct SliderPlace {
    int id;
    int valueId;
    int labelId; // 0: the label has no id of its own
    const char* label;
};

constexpr SliderPlace kSliders[] = {
    {sid::kSensCommon, sid::kSensCommonValue, 0, "感度"},
    {sid::kSensImpact, sid::kSensImpactValue, 0, "衝撃"},
    {sid::kSensStartBrake, sid::kSensStartBrakeValue, sid::kSensStartBrakeLabel, tx::kStartBrakeK21},
    {sid::kSensSteering, sid::kSensSteeringValue, 0, "急ハンドル"},
    {sid::kSensSuddenBrake, sid::kSensSuddenBrakeValue, sid::kSensSuddenBrakeLabel, "急ブレーキ"},
};

QDate ToDate(const LocalDateTime& t)
{
    return QDate(t.year, t.month, t.day);
}

QTime ToTime(const LocalDateTime& t)
{
    return QTime(t.hour, t.minute, t.second);
}

} // namespace

// ownPrompt_ owns the default prompt, and prompt is the pointer the dialog actually uses. The
// three run hooks default to each dialog's own DoModal; OnSave, OnFormat and OnDeleteData call
// only through these members.
CConfigDLG::CConfigDLG(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Utf8(tx::kCaption));
    setModal(true);
    setObjectName(QString::number(sid::kDialog));
    ownPrompt_ = std::make_unique<CQtUserPrompt>(this);
    prompt = ownPrompt_.get();
    runPasswordDialog = [](CPasswdDLG& dialog) { return dialog.DoModal(); };
    runFormatDialog = [](CSDFormatDLG& dialog) { return dialog.DoModal(); };
    runDeletionDialog = [](CSDDataDelDLG& dialog) { return dialog.DoModal(); };
    Build();
}

CConfigDLG::~CConfigDLG() = default;

// The object name is the decimal id, and Control looks widgets up by the same id, returning
// nullptr for ids never bound.
void CConfigDLG::Bind(int id, QWidget* widget)
{
    widget->setObjectName(QString::number(id));
    controls_[id] = widget;
}

QWidget* CConfigDLG::Control(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CConfigDLG::Build()
{
    // Each combo is recorded in combos_ and comboLabels_ so Refresh can update it by id. Only
    // activated is connected, which Qt emits for user choices and not for setCurrentIndex, so
    // Refresh does not feed back into Select.
    auto comboRows = [this](QGroupBox* box, std::initializer_list<ComboPlace> places) {
        auto* grid = new QGridLayout(box);
        int row = 0;
        for (const ComboPlace& p : places) {
            auto* label = new QLabel(Utf8(p.label), box);
            auto* combo = new QComboBox(box);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            Bind(p.id, combo);
            combos_[p.id] = combo;
            comboLabels_[p.id] = label;
            const int id = p.id;
            connect(combo, qOverload<int>(&QComboBox::activated), this, [this, id](int index) {
                logic_.Select(id, index);
                Refresh();
            });
            grid->addWidget(label, row, 0);
            grid->addWidget(combo, row, 1);
            ++row;
            // Adds the read-only event-rate row right under the frame rate; Refresh toggles its
            // visibility.
            if (id == sid::kFrameRate) {
                // 20103 follows the frame rate with "常時＋イベント".
                eventFrameRateLabel_ = new QLabel(QStringLiteral("イベント記録コマ数"), box);
                eventFrameRate_ = new QLineEdit(box);
                eventFrameRate_->setReadOnly(true);
                Bind(sid::kEventFrameRate, eventFrameRate_);
                grid->addWidget(eventFrameRateLabel_, row, 0);
                grid->addWidget(eventFrameRate_, row, 1);
                ++row;
            }
        }
        grid->setColumnStretch(1, 1);
        return grid;
    };
    comboLabels_.clear();

    auto* recording = new QGroupBox(QStringLiteral("録画"), this);
    // Passes the array elements one by one because comboRows takes an initializer_list.
    comboRows(recording, {kRecordingCombos[0], kRecordingCombos[1], kRecordingCombos[2], kRecordingCombos[3],
                          kRecordingCombos[4]});
    // The label exists here because comboRows stored it in comboLabels_ under the resolution id.
    comboLabels_[sid::kResolution]->setObjectName(QString::number(sid::kResolutionLabel));
    auto* history = new QGroupBox(QStringLiteral("履歴記録"), this);
    comboRows(history, {kHistoryCombos[0], kHistoryCombos[1]});
    auto* overwrite = new QGroupBox(QStringLiteral("上書きモード"), this);
    comboRows(overwrite, {kOverwriteCombos[0], kOverwriteCombos[1], kOverwriteCombos[2]});
    auto* other = new QGroupBox(QStringLiteral("その他"), this);
    comboRows(other, {kOtherCombos[0], kOtherCombos[1], kOtherCombos[2], kOtherCombos[3]});

    // The card's ID and password.
    auto* card = new QGroupBox(QStringLiteral("SDカード"), this);
    {
        auto* grid = new QGridLayout(card);
        cardId_ = new QLineEdit(card);
        Bind(sid::kCardId, cardId_);
        // Any card ID text is accepted, so no Refresh is needed.
        connect(cardId_, &QLineEdit::textEdited, this, [this](const QString& text) {
            logic_.SetText(sid::kCardId, text.toStdString());
        });
        password_ = new QLineEdit(card);
        password_->setMaxLength(4);
        // The validator already limits input to four digits; if logic_ still refuses, Refresh puts
        // back its text.
        password_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), password_));
        Bind(sid::kPassword, password_);
        connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (!logic_.SetText(sid::kPassword, text.toStdString()))
                Refresh();
        });
        grid->addWidget(new QLabel(QStringLiteral("SDカードID"), card), 0, 0);
        grid->addWidget(cardId_, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("パスワード\n(1000～9999)"), card), 1, 0);
        grid->addWidget(password_, 1, 1);
    }

    auto* dateTime = new QGroupBox(QStringLiteral("日時設定"), this);
    {
        auto* row = new QHBoxLayout(dateTime);
        setDateTime_ = new QCheckBox(QStringLiteral("設定する"), dateTime);
        Bind(sid::kSetDateTime, setDateTime_);
        // clicked fires only on user clicks, not on the setChecked calls in Refresh.
        connect(setDateTime_, &QCheckBox::clicked, this, [this](bool on) {
            logic_.SetCheck(sid::kSetDateTime, on);
            Refresh();
        });
        date_ = new QDateEdit(dateTime);
        date_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        date_->setCalendarPopup(true);
        date_->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
        Bind(sid::kDatePicker, date_);
        time_ = new QTimeEdit(dateTime);
        time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        Bind(sid::kTimePicker, time_);
        // Refresh's setDate and setTime emit dateChanged and timeChanged, so refreshing_ keeps
        // them from being sent back to logic_. A refused date is overwritten with logic_'s date.
        auto picked = [this] {
            if (refreshing_)
                return;
            const QDate d = date_->date();
            const QTime t = time_->time();
            if (!logic_.SetDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}))
                Refresh();
        };
        connect(date_, &QDateEdit::dateChanged, this, picked);
        connect(time_, &QTimeEdit::timeChanged, this, picked);
        row->addWidget(setDateTime_);
        row->addWidget(date_);
        row->addWidget(time_);
        row->addStretch(1);
    }

    auto* model = new QGroupBox(QStringLiteral("機種"), this);
    {
        auto* grid = new QGridLayout(model);
        auto* combo = new QComboBox(model);
        Bind(sid::kModel, combo);
        combos_[sid::kModel] = combo;
        // Selecting a model only records the choice; the layout changes only when ChangeModel runs
        // from the button.
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            logic_.Select(sid::kModel, index);
            Refresh();
        });
        auto* change = new QPushButton(QStringLiteral("機種変更を実行"), model);
        Bind(sid::kChangeModel, change);
        connect(change, &QPushButton::clicked, this, [this] {
            logic_.ChangeModel();
            Refresh();
        });
        cardModel_ = new QLineEdit(model);
        cardModel_->setReadOnly(true);
        Bind(sid::kCardModel, cardModel_);
        grid->addWidget(new QLabel(QStringLiteral("使用機種"), model), 0, 0);
        grid->addWidget(combo, 0, 1);
        grid->addWidget(change, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("SDカードの設定"), model), 1, 0);
        grid->addWidget(cardModel_, 1, 1);
        grid->setColumnStretch(1, 1);
    }

    auto* sensor = new QGroupBox(QStringLiteral("Gセンサ"), this);
    {
        auto* grid = new QGridLayout(sensor);
        auto* combo = new QComboBox(sensor);
        Bind(sid::kGSensor, combo);
        combos_[sid::kGSensor] = combo;
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
            logic_.Select(sid::kGSensor, index);
            Refresh();
        });
        simpleMode_ = new QCheckBox(QStringLiteral("簡単設定モード"), sensor);
        Bind(sid::kSimpleMode, simpleMode_);
        connect(simpleMode_, &QCheckBox::clicked, this, [this](bool on) {
            logic_.SetCheck(sid::kSimpleMode, on);
            Refresh();
        });
        grid->addWidget(new QLabel(QStringLiteral("Gセンサ記録"), sensor), 0, 0);
        grid->addWidget(combo, 0, 1);
        grid->addWidget(simpleMode_, 0, 2, 1, 2);
        rangeLow_ = new QLabel(Utf8(tx::kSensitive), sensor);
        rangeLow_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        rangeHigh_ = new QLabel(Utf8(tx::kInsensitive), sensor);
        rangeHigh_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        auto* ends = new QHBoxLayout;
        ends->addWidget(rangeLow_);
        ends->addStretch(1);
        ends->addWidget(rangeHigh_);
        grid->addLayout(ends, 1, 1, 1, 2);
        int row = 2;
        for (const SliderPlace& p : kSliders) {
            SliderWidgets w;
            w.name = new QLabel(Utf8(p.label), sensor);
            if (p.labelId)
                w.name->setObjectName(QString::number(p.labelId));
            w.slider = new QSlider(Qt::Horizontal, sensor);
            w.slider->setTickInterval(1);
            w.slider->setPageStep(1);
            w.slider->setMinimumWidth(180);
            Bind(p.id, w.slider);
            w.value = new QLabel(sensor);
            w.value->setObjectName(QString::number(p.valueId));
            w.value->setMinimumWidth(24);
            const int id = p.id;
            // valueChanged also fires on programmatic changes; Refresh both blocks signals and
            // sets refreshing_, so only user moves reach MoveSlider.
            connect(w.slider, &QSlider::valueChanged, this, [this, id](int position) {
                if (refreshing_)
                    return;
                logic_.MoveSlider(id, position);
                Refresh();
            });
            grid->addWidget(w.name, row, 0);
            grid->addWidget(w.slider, row, 1, 1, 2);
            grid->addWidget(w.value, row, 3);
            sliders_[p.id] = w;
            ++row;
        }
        selfAdjust_ = new QCheckBox(QStringLiteral("設置角度検出を実行"), sensor);
        Bind(sid::kSelfAdjust, selfAdjust_);
        connect(selfAdjust_, &QCheckBox::clicked, this, [this](bool on) {
            logic_.SetCheck(sid::kSelfAdjust, on);
            Refresh();
        });
        grid->addWidget(selfAdjust_, row, 0, 1, 4);
    }

    auto* buttons = new QHBoxLayout;
    // autoDefault is off so that a focused tool button does not become the Enter default.
    auto button = [&](int id, const char* text, void (CConfigDLG::*slot)()) {
        auto* b = new QPushButton(Utf8(text), this);
        b->setAutoDefault(false);
        Bind(id, b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    buttons->addWidget(button(sid::kFormat, "SDカードフォーマット", &CConfigDLG::OnFormat));
    buttons->addWidget(button(sid::kDeleteData, "録画データ削除", &CConfigDLG::OnDeleteData));
    buttons->addWidget(button(sid::kBackup, "バックアップ", &CConfigDLG::OnBackup));
    buttons->addStretch(1);
    save_ = button(sid::kSave, "SDカードへ保存", &CConfigDLG::OnSave);
    // Cancel goes through the reject override, which can refuse to close.
    cancel_ = button(sid::kCancel, "キャンセル", &CConfigDLG::reject);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);

    auto* left = new QVBoxLayout;
    left->addWidget(recording);
    left->addWidget(history);
    left->addWidget(overwrite);
    left->addWidget(other);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(card);
    right->addWidget(dateTime);
    right->addWidget(model);
    right->addWidget(sensor);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);
}

// Returns false if the card cannot be opened or its header fails to load; path_ is still updated
// in that case. The caller's inputs are overridden with values taken from the card. logic_ is
// rebuilt from scratch, so no remembered choices carry over from an earlier load.
bool CConfigDLG::LoadCard(const std::string& path, ConfigInputs inputs)
{
    path_ = path;
    CCardDevice device;
    device.isDrive = true;
    device.SetResolver(roots.Resolver());
    if (!device.Open(path))
        return false;
    HeaderLoadOptions options;
    options.carPulseOverride = false;
    CardHeaderState state;
    if (LoadHeader(device, state, options) != 0)
        return false;
    state_ = state;
    inputs.viewOnly = false;
    inputs.configFiles = CardConfigFiles(device);
    inputs.hasRecordedData = HasRecordedData(device, state_.header1);
    logic_ = CConfigLogic();
    logic_.Load(state_.header1, inputs);
    ShowLoaded();
    return true;
}

// Leaves path_ empty, so OnSave does nothing and the card tools report no card.
void CConfigDLG::LoadView(const CardHeaderState& state, ConfigInputs inputs)
{
    path_.clear();
    state_ = state;
    inputs.viewOnly = true;
    logic_ = CConfigLogic();
    logic_.Load(state_.header1, inputs);
    ShowLoaded();
}

void CConfigDLG::ShowLoaded()
{
    Refresh();
    cancel_->setFocus();
}

// Returns the value later passed to done(), such as 1, 2 or WM_CARD_REMOVED.
int CConfigDLG::DoModal()
{
    cancel_->setFocus();
    return exec();
}

void CConfigDLG::Refresh()
{
    // refreshing_ stays set until the end so that the handlers of widgets changed here ignore
    // those changes.
    refreshing_ = true;
    const SettingsControls& c = logic_.controls;
    for (auto& [id, combo] : combos_) {
        const ComboControl* state = logic_.Combo(id);
        if (!state)
            continue;
        QStringList items;
        for (const std::string& item : state->items)
            items << Utf8(item);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        combo->blockSignals(true);
        // A combo is rebuilt only when its item texts differ; signals are blocked while its index
        // is set.
        if (shown != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(state->selection);
        combo->blockSignals(false);
        combo->setEnabled(state->enabled);
        combo->setVisible(state->visible);
        if (auto it = comboLabels_.find(id); it != comboLabels_.end()) {
            it->second->setEnabled(state->enabled);
            it->second->setVisible(state->visible);
        }
    }
    eventFrameRate_->setText(Utf8(c.eventFrameRate));
    eventFrameRate_->setVisible(c.eventFrameRateVisible);
    eventFrameRateLabel_->setVisible(c.eventFrameRateVisible);
    // Texts are rewritten only when they differ, because setText on a line edit moves the cursor
    // while the user is typing.
    if (cardId_->text().toStdString() != c.cardId.text)
        cardId_->setText(Utf8(c.cardId.text));
    if (password_->text().toStdString() != c.password.text)
        password_->setText(Utf8(c.password.text));
    setDateTime_->setChecked(c.setDateTime.checked);
    setDateTime_->setEnabled(c.setDateTime.enabled);
    date_->setDate(ToDate(c.dateTime));
    time_->setTime(ToTime(c.dateTime));
    date_->setEnabled(c.pickersEnabled);
    time_->setEnabled(c.pickersEnabled);
    cardModel_->setText(Utf8(c.cardModel));
    simpleMode_->setChecked(c.simpleMode.checked);
    simpleMode_->setEnabled(c.simpleMode.enabled);
    selfAdjust_->setChecked(c.selfAdjust.checked);
    selfAdjust_->setEnabled(c.selfAdjust.enabled);
    bool anySlider = false;
    for (auto& [id, w] : sliders_) {
        // Never null, because sliders_ and Slider cover the same five ids from kSliders.
        const SliderControl* s = logic_.Slider(id);
        w.slider->blockSignals(true);
        w.slider->setRange(s->minimum, s->maximum);
        w.slider->setValue(s->position);
        w.slider->blockSignals(false);
        w.slider->setTickPosition(s->ticks ? QSlider::TicksBelow : QSlider::NoTicks);
        for (QWidget* part : {static_cast<QWidget*>(w.slider), static_cast<QWidget*>(w.name), static_cast<QWidget*>(w.value)}) {
            part->setEnabled(s->enabled);
            part->setVisible(s->visible);
        }
        w.value->setText(Utf8(s->valueText));
        anySlider = anySlider || s->enabled;
    }
    sliders_[sid::kSensStartBrake].name->setText(Utf8(c.startBrakeLabel));
    // The end labels of the range are greyed out when no slider is enabled.
    rangeLow_->setEnabled(anySlider);
    rangeHigh_->setEnabled(anySlider);
    save_->setEnabled(c.saveEnabled);
    Control(sid::kFormat)->setEnabled(c.toolButtonsEnabled);
    Control(sid::kDeleteData)->setEnabled(c.toolButtonsEnabled);
    // Backup is also unavailable in view-only mode, whatever logic_ says.
    Control(sid::kBackup)->setEnabled(c.backupEnabled && !logic_.inputs.viewOnly);
    cancel_->setText(Utf8(c.cancelText));
    refreshing_ = false;
}

namespace {

// The save sequence's password dialog and backup, answered by the dialog's hooks.
class DialogSaveHost : public IConfigSaveHost {
public:
    // Keeps references to the dialog's std::function members, so it must not outlive the dialog;
    // OnSave keeps it on the stack. AskPassword gives nullopt unless the password dialog returns
    // 1; RunBackup returns 2 when no backup hook is set.
    DialogSaveHost(QDialog* owner, const std::function<int(CPasswdDLG&)>& runPassword,
                   const std::function<uint8_t()>& backup)
        : owner_(owner), runPassword_(runPassword), backup_(backup)
    {
    }
    std::optional<std::string> AskPassword(const std::string& prompt) override
    {
        CPasswdDLG dialog(owner_);
        dialog.SetPrompt(QString::fromStdString(prompt));
        dialog.SetOpener(owner_);
        if (runPassword_(dialog) != 1)
            return std::nullopt;
        return dialog.EnteredText();
    }
    uint8_t RunBackup() override { return backup_ ? backup_() : 2; }

private:
    QDialog* owner_;
    const std::function<int(CPasswdDLG&)>& runPassword_;
    const std::function<uint8_t()>& backup_;
};

} // namespace

// View-only dialogs never save. When nothing changed and the model is neither unsupported nor
// switched, the dialog closes with result 1 and outcome Unchanged, and the card is not opened.
void CConfigDLG::OnSave()
{
    if (logic_.inputs.viewOnly)
        return;
    // Nothing changed: nothing to open, nothing to write.
    if (!logic_.Unsupported() && logic_.controls.model.selection == logic_.ModelIndex() && !logic_.IsChanged()) {
        lastSave_ = SaveReport();
        lastSave_.outcome = SaveOutcome::Unchanged;
        done(1);
        return;
    }
    CCardDevice device;
    const CardWriteGate gate = OpenCardForWrite(device, path_, roots);
    if (!gate.IsOpen()) {
        // Refused before anything is written; the entries stay.
        prompt->Tell(gate.verdict == CardWriteVerdict::WriteProtected ? tx::kCaption : tx::kErrorCaption, gate.message);
        return;
    }
    DialogSaveHost host(this, runPasswordDialog, runBackup);
    // SaveConfig works on a copy, and state_ takes the copy only when records were actually
    // written, so a failed save keeps the previously loaded records.
    CardHeaderState work = state_;
    lastSave_ = SaveConfig(logic_, device, work, *prompt, host);
    device.Close();
    Refresh();
    if (lastSave_.recordsWritten)
        state_ = work;
    // A result of 0 keeps the dialog open for another try.
    const int result = lastSave_.DialogResult();
    if (result != 0)
        done(result);
}

// Escape, the window's close button and Cancel all end up here; if ConfirmCancel returns false the
// dialog stays open, otherwise it closes with 2.
void CConfigDLG::reject()
{
    if (!ConfirmCancel(logic_, *prompt))
        return;
    done(2);
}

// Opens the card only to check that it is present, then closes it. A missing card closes the
// dialog with 2. An unsupported model only warns when the tool needs a supported one, and the
// dialog stays open.
bool CConfigDLG::CardToolAllowed(bool needsSupportedModel)
{
    CCardDevice device;
    device.isDrive = true;
    device.SetResolver(roots.Resolver());
    if (path_.empty() || !device.Open(path_)) {
        prompt->Tell(tx::kCaption, kNoCard);
        done(2);
        return false;
    }
    device.Close();
    if (needsSupportedModel && logic_.cardModel < 0) {
        prompt->Tell(tx::kCaption, tx::kUnsupportedSettings);
        return false;
    }
    return true;
}

// Reloads with the current inputs; LoadCard replaces the card-derived fields and resets logic_, so
// unsaved entries are lost. A failure closes the dialog with 2.
bool CConfigDLG::Reread()
{
    ConfigInputs inputs = logic_.inputs;
    if (!LoadCard(path_, inputs)) {
        done(2);
        return false;
    }
    return true;
}

// A card-removed result is passed on as the dialog's own result. Result 1 marks the card as
// changed and reads it again; any other result leaves the loaded state as it is.
void CConfigDLG::CardToolEnded(int result)
{
    if (result == WM_CARD_REMOVED) {
        done(WM_CARD_REMOVED);
        return;
    }
    if (result == 1) {
        cardChanged_ = true;
        Reread();
    }
}

// The format dialog receives header1 and every params1 record with the settings now shown applied;
// state_ itself is left unchanged.
void CConfigDLG::OnFormat()
{
    if (!CardToolAllowed(true))
        return;
    // The format starts from the records with the settings now shown applied.
    CardHeaderState records = state_;
    const SettingsControls& c = logic_.controls;
    ApplyHeaderChoices(records.header1, logic_.ChoiceWord(), logic_.SensitivityWord(), c.cardId.text,
                       c.password.text, logic_.ModelIndex());
    for (CRecordParams& p : records.params1)
        ApplyChoices(p, logic_.ChoiceWord(), logic_.SensitivityWord());
    CSDFormatDLG dialog(this);
    dialog.prompt = prompt;
    dialog.roots = roots;
    dialog.beforeJob = beforeJob;
    dialog.formatStarted = formatStarted;
    dialog.SetupFromSettings(path_, logic_.modelCode, records, this);
    CardToolEnded(runFormatDialog(dialog));
}

void CConfigDLG::OnDeleteData()
{
    if (!CardToolAllowed(true))
        return;
    CSDDataDelDLG dialog(this);
    dialog.prompt = prompt;
    dialog.roots = roots;
    dialog.Setup(path_, state_, logic_.inputs.WritableConfigRoot());
    CardToolEnded(runDeletionDialog(dialog));
}

// Backup does not require a supported model, and the hook's result is ignored here.
void CConfigDLG::OnBackup()
{
    if (!CardToolAllowed(false))
        return;
    if (runBackup)
        runBackup();
}

// A card-removed message closes the dialog with 2 and is consumed; every other event goes to
// QDialog.
bool CConfigDLG::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType() &&
        static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED) {
        done(2);
        return true;
    }
    return QDialog::event(event);
}

} // namespace corvid
