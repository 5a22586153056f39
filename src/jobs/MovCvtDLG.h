// The movie conversion dialog ("動画変換"): folder, file name, frame rate, subtitles
// and the section (start and end date and time), and the conversion under the
// progress window.
#pragma once

#include "jobs/MovieConvert.h"
#include "jobs/MovieRates.h"
#include "jobs/MovieStart.h"
#include "ui/ExportDialog.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace corvid {

class CViewerSession;
class IFrameRenderer;
class ISubtitlePainter;

class CMovCvtDLG : public CExportDialog {
    Q_OBJECT
public:
    // The session has a continuous or event recording open and is not used by anyone
    // else while the dialog runs; `renderer` and `painter` are asked when a conversion
    // starts (null: none can be made; no painter draws no subtitles).
    CMovCvtDLG(CViewerSession& session, std::function<IFrameRenderer*()> renderer,
               std::function<ISubtitlePainter*()> painter, const std::string& folder, QWidget* parent = nullptr);

    // The files of the last conversion (those left on disk).
    const std::vector<std::string>& Files() const { return files_; }

    // The section as the pickers show it.
    TimeValue SectionStart() const;
    TimeValue SectionEnd() const;

protected:
    void OnStart() override;

private:
    CViewerSession& session_;
    std::function<IFrameRenderer*()> renderer_;
    std::function<ISubtitlePainter*()> painter_;
    MovieDialogDefaults defaults_;
    std::vector<RateChoice> rates_;
    std::vector<std::string> files_;
    QLineEdit* name_;
    QComboBox* rate_;
    QCheckBox* dateTime_;
    QCheckBox* speed_;
    QCheckBox* position_;
    QCheckBox* acceleration_;
    QDateEdit* startDate_;
    QTimeEdit* startTime_;
    QDateEdit* endDate_;
    QTimeEdit* endTime_;
};

} // namespace corvid
