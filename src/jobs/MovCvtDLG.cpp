/*
 * Builds the movie conversion dialog and runs its conversion. The constructor reads the first and
 * last frames and lets PlanMovieDialog derive the default section and which controls are enabled.
 * It then fills in the name, the frame rate choices, the subtitle boxes and the section pickers.
 * OnStart joins the pickers into times, lets MovieStartAllowed check them, asks the renderer and
 * painter factories, runs CMovieConvertJob under RunJob and keeps the files that remain on disk.
 */
#include "jobs/MovCvtDLG.h"

#include "jobs/FrameRenderer.h"
#include "jobs/JobKinds.h"
#include "jobs/SubtitlePainter.h"
#include "playback/ViewerSession.h"
#include "record/TimeText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTimeEdit>

#include <unistd.h>

namespace corvid {

namespace {

QDateTime Local(TimeValue t)
{
    // TimeValue is taken as seconds since the epoch and shown in local time; Join below turns a
    // local date and time back into seconds.
    return QDateTime::fromSecsSinceEpoch(t);
}

TimeValue Join(const QDateEdit* date, const QTimeEdit* time)
{
    return QDateTime(date->date(), time->time()).toSecsSinceEpoch();
}

} // namespace

CMovCvtDLG::CMovCvtDLG(CViewerSession& session, std::function<IFrameRenderer*()> renderer,
                       std::function<ISubtitlePainter*()> painter, const std::string& folder, QWidget* parent)
    : CExportDialog(QStringLiteral("動画変換"), parent), session_(session), renderer_(std::move(renderer)),
      painter_(std::move(painter))
{
    setFixedSize(504, 402);
    SetFolder(folder);
    AddFolderRow(13011, 13001, 14, width());

    // The first and the last frame give the name and the section.
    session_.InfoTextForExport(0);
    // Read before InfoForLastFrame, which replaces session_.frame with the last frame's data.
    const TimeValue firstTime = session_.frame.time;
    const bool firstFix = session_.frame.gpsValid != 0;
    session_.InfoForLastFrame();
    defaults_ = PlanMovieDialog(firstTime, firstFix, session_.frame.time, session_.frame.gpsValid != 0);

    AddLabel(QStringLiteral("ファイル名"), QRect(14, 52, 110, 24));
    name_ = new QLineEdit(QString::fromStdString(FormatTimePattern(firstTime, "%Y%m%d_%H%M%S")), this);
    name_->setObjectName(QStringLiteral("13010"));
    name_->setGeometry(124, 52, 220, 24);
    rate_ = new QComboBox(this);
    rate_->setObjectName(QStringLiteral("13030"));
    rate_->setGeometry(356, 52, 134, 24);
    // rates_ keeps the same order as the combo's items, so OnStart picks from rates_ by the
    // combo's current index.
    rates_ = FrameRateChoices(session_.params.framesPerSecond, session_.params.secondsPerStep);
    for (const RateChoice& choice : rates_)
        rate_->addItem(QString::fromStdString(choice.label));
    rate_->setCurrentIndex(0);

    auto* subtitles = new QGroupBox(QStringLiteral("字幕"), this);
    subtitles->setGeometry(14, 92, width() - 28, 100);
    auto check = [this](const char* text, int id, QRect place, bool on) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(QString::number(id));
        box->setGeometry(place);
        box->setChecked(on);
        return box;
    };
    dateTime_ = check("日時設定", 13040, QRect(30, 118, 200, 24), true);
    speed_ = check("速度", 13041, QRect(250, 118, 200, 24), true);
    position_ = check("緯度 / 経度", 13042, QRect(30, 152, 200, 24), true);
    // Acceleration is the only subtitle that is off by default.
    acceleration_ = check("加速度", 13044, QRect(250, 152, 200, 24), false);

    auto* section = new QGroupBox(QStringLiteral("変換区間"), this);
    section->setGeometry(14, 206, width() - 28, 120);
    auto dateEdit = [this](int id, QRect place, TimeValue t) {
        auto* edit = new QDateEdit(Local(t).date(), this);
        edit->setObjectName(QString::number(id));
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        edit->setCalendarPopup(true);
        edit->setGeometry(place);
        return edit;
    };
    auto timeEdit = [this](int id, QRect place, TimeValue t) {
        auto* edit = new QTimeEdit(Local(t).time(), this);
        edit->setObjectName(QString::number(id));
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit->setGeometry(place);
        return edit;
    };
    startDate_ = dateEdit(13100, QRect(30, 236, 130, 26), defaults_.start);
    startTime_ = timeEdit(13101, QRect(30, 272, 130, 26), defaults_.start);
    AddLabel(QStringLiteral("～"), QRect(226, 254, 40, 26))->setAlignment(Qt::AlignCenter);
    endDate_ = dateEdit(13102, QRect(330, 236, 130, 26), defaults_.end);
    endTime_ = timeEdit(13103, QRect(330, 272, 130, 26), defaults_.end);

    AddStartCancel(13000, 352, width() - 14);
    // startDisabled disables only the start button. Otherwise, a whole-recording plan whose start
    // lies after its end locks all four pickers, so the section cannot be edited.
    if (defaults_.startDisabled) {
        StartButton()->setEnabled(false);
    } else if (defaults_.wholeRecording && defaults_.start > defaults_.end) {
        for (QWidget* picker : {static_cast<QWidget*>(startDate_), static_cast<QWidget*>(startTime_),
                                static_cast<QWidget*>(endDate_), static_cast<QWidget*>(endTime_)})
            picker->setEnabled(false);
    }
    // With one date at both ends, only the times can change. Otherwise, when start is not after
    // end, both date pickers are limited to the dates from start to end.
    if (!defaults_.datesDiffer) {
        startDate_->setEnabled(false);
        endDate_->setEnabled(false);
    } else if (defaults_.start <= defaults_.end) {
        for (QDateEdit* edit : {startDate_, endDate_})
            edit->setDateRange(Local(defaults_.start).date(), Local(defaults_.end).date());
    }
}

TimeValue CMovCvtDLG::SectionStart() const
{
    return Join(startDate_, startTime_);
}

TimeValue CMovCvtDLG::SectionEnd() const
{
    return Join(endDate_, endTime_);
}

void CMovCvtDLG::OnStart()
{
    MovieStartInput input;
    input.folder = Folder();
    input.fileName = name_->text().toStdString();
    input.start = SectionStart();
    input.end = SectionEnd();
    input.wholeRecording = defaults_.wholeRecording;
    if (!MovieStartAllowed(input, Prompt()))
        return;
    MovieSettings settings;
    settings.folder = input.folder;
    settings.fileName = input.fileName;
    settings.start = input.start;
    settings.end = input.end;
    settings.wholeRecording = input.wholeRecording;
    // With no rate choices or no selection, the rate value falls back to 1.
    settings.rateValue = rates_.empty() || rate_->currentIndex() < 0 ? 1 : rates_[size_t(rate_->currentIndex())].value;
    settings.subtitles.dateTime = dateTime_->isChecked();
    settings.subtitles.speed = speed_->isChecked();
    settings.subtitles.position = position_->isChecked();
    settings.subtitles.acceleration = acceleration_->isChecked();
    IFrameRenderer* renderer = renderer_ ? renderer_() : nullptr;
    // The painter factory is asked only when a subtitle box is ticked. A missing renderer ends the
    // start with kMovieFailed and leaves the dialog open.
    ISubtitlePainter* painter = settings.subtitles.Any() && painter_ ? painter_() : nullptr;
    if (!renderer) {
        Prompt().Tell(kMovieCaption, kMovieFailed);
        return;
    }
    CMovieConvertJob job(session_, *renderer, painter, &JobMessages(), settings);
    const int result = RunJob(job, kJobMovieConvert);
    // Only files that still exist are kept, since a failed job deletes the files it wrote.
    files_.clear();
    for (const std::string& file : job.files)
        if (::access(file.c_str(), F_OK) == 0)
            files_.push_back(file);
    // The job's result becomes the dialog's result, unlike the log dialog's fixed 1 or 2.
    done(result);
}

} // namespace corvid
