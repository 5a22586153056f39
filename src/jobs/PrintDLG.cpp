/*
 * Builds the print dialog: a read-only printer name, a choice between the shown frame and a
 * series, a seconds spin box and a rate list. Toggling the radios enables or disables the series
 * fields. 確認 turns the choice into a PrintSeries and accepts; キャンセル and card removal reject.
 * Object names carry the numeric control ids.
 */
#include "jobs/PrintDLG.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/Messages.h"
#include "playback/ViewerSession.h"
#include "ui/MessageEvent.h"

namespace corvid {

CPrintDLG::CPrintDLG(const CViewerSession& session, uint32_t current, const QString& printerName, QWidget* parent)
    : QDialog(parent), session_(session), current_(current), series_(PrintShownFrame(current)) {
    setWindowTitle(QStringLiteral("印刷"));
    auto* layout = new QVBoxLayout(this);

    auto* printerRow = new QGridLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("プリンタ名"), this), 0, 0);
    printer_ = new QLineEdit(printerName, this);
    printer_->setObjectName(QStringLiteral("12010"));
    printer_->setReadOnly(true);
    printerRow->addWidget(printer_, 0, 1, 1, 3);
    layout->addLayout(printerRow);

    shown_ = new QRadioButton(QStringLiteral("表示中の静止画"), this);
    shown_->setObjectName(QStringLiteral("12020"));
    series_b_ = new QRadioButton(QStringLiteral("コマ数指定(選択した静止画から)"), this);
    series_b_->setObjectName(QStringLiteral("12021"));
    layout->addWidget(shown_);
    layout->addWidget(series_b_);

    const RecordingParams& p = session.params;
    auto* seriesRow = new QGridLayout;
    seconds_ = new QSpinBox(this);
    seconds_->setObjectName(QStringLiteral("12011"));
    // The top of the range comes from StillSecondsLimit for the frames from current on. It is
    // capped below INT_MAX so the int cast stays positive; the minimum of 1 asks for at least one
    // second.
    seconds_->setRange(1, int(std::min<uint32_t>(StillSecondsLimit(p.framesPerSecond, p.secondsPerStep, p.frameCount,
                                                                     current),
                                                   0x7FFFFFFE)));
    seconds_->setValue(1);
    seriesRow->addWidget(seconds_, 0, 0);
    seriesRow->addWidget(new QLabel(QStringLiteral("秒間"), this), 0, 1);
    rate_ = new QComboBox(this);
    rate_->setObjectName(QStringLiteral("12030"));
    // Items are kept in combo order, so the combo index picks the value in OnConfirm.
    rates_ = StillRateItems(p.framesPerSecond, p.secondsPerStep);
    for (const StillRateItem& item : rates_) rate_->addItem(QString::fromStdString(item.label));
    // With no rates the combo has no selection, index −1.
    rate_->setCurrentIndex(rates_.empty() ? -1 : 0);
    seriesRow->addWidget(rate_, 0, 2);
    seriesRow->setColumnStretch(3, 1);
    layout->addLayout(seriesRow);

    auto* buttons = new QDialogButtonBox(this);
    confirm_ = buttons->addButton(QStringLiteral("確認"), QDialogButtonBox::AcceptRole);
    confirm_->setObjectName(QStringLiteral("12000"));
    cancel_ = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);

    // Only shown_ is connected: the two radios are auto-exclusive, so checking either one also
    // toggles shown_.
    connect(shown_, &QRadioButton::toggled, this, &CPrintDLG::OnModeChanged);
    connect(confirm_, &QPushButton::clicked, this, &CPrintDLG::OnConfirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    shown_->setChecked(true);
    // A series needs a rate: a recording that offers none prints the shown frame only.
    series_b_->setEnabled(!rates_.empty());
    OnModeChanged();
    // Cancel is the default button, so Enter on the open dialog closes it without printing.
    cancel_->setDefault(true);
    cancel_->setFocus();
}

bool CPrintDLG::event(QEvent* event) {
    // Card removal rejects at once and consumes the event; every other event goes to QDialog.
    if (event->type() == CMessageEvent::EventType() &&
        static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED) {
        reject();
        return true;
    }
    return QDialog::event(event);
}

void CPrintDLG::OnModeChanged() {
    const bool series = series_b_->isChecked();
    seconds_->setEnabled(series);
    rate_->setEnabled(series);
}

void CPrintDLG::OnConfirm() {
    const RecordingParams& p = session_.params;
    // The index is checked against rates_, so an empty or out-of-range combo falls back to the
    // shown frame instead of reading past rates_.
    if (series_b_->isChecked() && rate_->currentIndex() >= 0 && size_t(rate_->currentIndex()) < rates_.size()) {
        // The frame arithmetic is left to PlanPrintSeries, with seconds from the spin box and the
        // rate value from rates_.
        series_ = PlanPrintSeries(p.framesPerSecond, p.secondsPerStep, p.frameCount, current_,
                                  uint32_t(seconds_->value()), rates_[size_t(rate_->currentIndex())].value);
    } else {
        series_ = PrintShownFrame(current_);
    }
    accept();
}

} // namespace corvid
