// The still-picture conversion dialog ("静止画変換"): the folder, the shown frame or a
// series from it (seconds and rate), and the conversion under the progress window.
#pragma once

#include "jobs/StillConvert.h"
#include "jobs/StillPlan.h"
#include "ui/ExportDialog.h"

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace corvid {

class CViewerSession;
class IFrameRenderer;

class CPicCvtDLG : public CExportDialog {
    Q_OBJECT
public:
    // The session has a continuous or event recording open and is not used by anyone
    // else while the dialog runs; `renderer` gives the renderer of the pictures (null
    // when none can be made), asked when a conversion starts.
    CPicCvtDLG(CViewerSession& session, uint32_t currentFrame, std::function<IFrameRenderer*()> renderer,
               const std::string& folder, QWidget* parent = nullptr);

    // The files of the last conversion.
    const std::vector<std::string>& Files() const { return files_; }

protected:
    void OnStart() override;

private:
    void SetSeries(bool series);

    CViewerSession& session_;
    uint32_t currentFrame_;
    std::function<IFrameRenderer*()> renderer_;
    std::vector<StillRateItem> rates_;
    std::vector<std::string> files_;
    QRadioButton* shown_;
    QRadioButton* series_;
    QLineEdit* seconds_;
    QSpinBox* spin_;
    QComboBox* rate_;
};

} // namespace corvid
