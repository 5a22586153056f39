/*
 * Implements the still-picture conversion dialog: either the picture on screen or a series of a
 * given number of seconds, starting at the current frame, at a chosen rate. The constructor builds
 * the controls, and the radio buttons enable or disable the series inputs through SetSeries.
 * OnStart checks the input, fills StillSettings, and gets a renderer through the stored callable
 * only then. It runs CStillConvertJob and closes the dialog with the job's result.
 */
#include "jobs/PicCvtDLG.h"

#include "jobs/ExportTarget.h"
#include "jobs/FrameRenderer.h"
#include "jobs/JobKinds.h"
#include "jobs/MovieConvert.h"
#include "playback/ViewerSession.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace corvid {

CPicCvtDLG::CPicCvtDLG(CViewerSession& session, uint32_t currentFrame, std::function<IFrameRenderer*()> renderer,
                       const std::string& folder, QWidget* parent)
    : CExportDialog(QStringLiteral("静止画変換"), parent), session_(session), currentFrame_(currentFrame),
      renderer_(std::move(renderer))
{
    setFixedSize(474, 214);
    SetFolder(folder);
    AddFolderRow(11010, 11001, 14, width());

    auto* group = new QGroupBox(this);
    group->setGeometry(14, 50, width() - 28, 100);
    shown_ = new QRadioButton(QStringLiteral("表示中の静止画"), this);
    shown_->setObjectName(QStringLiteral("11020"));
    shown_->setGeometry(26, 60, 300, 24);
    series_ = new QRadioButton(QStringLiteral("コマ数指定(選択した静止画から)"), this);
    series_->setObjectName(QStringLiteral("11021"));
    series_->setGeometry(26, 88, 340, 24);
    auto* buttons = new QButtonGroup(this);
    buttons->addButton(shown_);
    buttons->addButton(series_);

    const RecordingParams& p = session_.params;
    seconds_ = new QLineEdit(QStringLiteral("1"), this);
    seconds_->setObjectName(QStringLiteral("11011"));
    seconds_->setGeometry(48, 116, 64, 24);
    spin_ = new QSpinBox(this);
    spin_->setObjectName(QStringLiteral("11040"));
    spin_->setGeometry(112, 116, 20, 24);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // QSpinBox takes an int, so StillSecondsLimit's value is clamped to 0x7FFFFFFF.
    spin_->setRange(1, int(std::min<uint32_t>(StillSecondsLimit(p.framesPerSecond, p.secondsPerStep, p.frameCount,
                                                                  currentFrame_),
                                                0x7FFFFFFF)));
    spin_->setValue(1);
    // The spin box writes into the text field, which is what OnStart reads; typing in the field
    // does not move the spin box.
    connect(spin_, &QSpinBox::valueChanged, this, [this](int v) { seconds_->setText(QString::number(v)); });
    AddLabel(QStringLiteral("秒間"), QRect(140, 116, 50, 24));
    rate_ = new QComboBox(this);
    rate_->setObjectName(QStringLiteral("11030"));
    rate_->setGeometry(196, 116, 140, 24);
    rates_ = StillRateItems(p.framesPerSecond, p.secondsPerStep);
    for (const StillRateItem& item : rates_)
        rate_->addItem(QString::fromStdString(item.label));
    rate_->setCurrentIndex(0);
    // Series inputs are enabled exactly while the shown-picture button is off.
    connect(shown_, &QRadioButton::toggled, this, [this](bool on) { SetSeries(!on); });

    AddStartCancel(11000, 170, width() - 14);
    // The dialog opens in shown-picture mode with the series inputs disabled.
    shown_->setChecked(true);
    SetSeries(false);
}

void CPicCvtDLG::SetSeries(bool series)
{
    seconds_->setEnabled(series);
    spin_->setEnabled(series);
    rate_->setEnabled(series);
}

void CPicCvtDLG::OnStart()
{
    StillSettings settings;
    settings.folder = Folder();
    settings.mode = series_->isChecked() ? StillMode::Series : StillMode::Shown;
    settings.currentFrame = currentFrame_;
    // CheckStillStart validates the folder and the seconds text and fills settings.seconds. On a
    // problem the message is shown and the dialog stays open.
    if (const std::string problem = CheckStillStart(Folder(), seconds_->text().trimmed().toStdString(), settings.seconds);
        !problem.empty()) {
        Prompt().Tell(kExportErrorCaption, problem);
        return;
    }
    if (settings.mode == StillMode::Series) {
        // The combo items were added in rates_ order, so its index selects the rate value
        // directly.
        if (rates_.empty() || rate_->currentIndex() < 0) {
            Prompt().Tell(kExportErrorCaption, kExportBadNumber);
            return;
        }
        settings.rateValue = rates_[size_t(rate_->currentIndex())].value;
    }
    // A missing callable or a null renderer is reported as a failure under the still caption.
    IFrameRenderer* renderer = renderer_ ? renderer_() : nullptr;
    if (!renderer) {
        Prompt().Tell(kStillCaption, kMovieFailed);
        return;
    }
    // RunJob runs the job before returning. Its file list is copied so the caller can read it, and
    // done() closes the dialog with the job's result code.
    CStillConvertJob job(session_, *renderer, &JobMessages(), settings);
    const int result = RunJob(job, kJobStillConvert);
    files_ = job.files;
    done(result);
}

} // namespace corvid
