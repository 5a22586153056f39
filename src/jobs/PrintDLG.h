// "印刷": chooses what to print (the frame on screen, or a series at a rate over a
// number of seconds) and shows the default printer's name.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

#include "jobs/PrintPlan.h"
#include "jobs/StillPlan.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace corvid {

class CViewerSession;

class CPrintDLG : public QDialog {
    Q_OBJECT
public:
    // The session has a continuous or event recording open; `current` is the frame on
    // screen; `printerName` the default printer's ("" when there is none).
    CPrintDLG(const CViewerSession& session, uint32_t current, const QString& printerName, QWidget* parent = nullptr);

    // After 確認: the pictures to print.
    const PrintSeries& Series() const { return series_; }

protected:
    // The open card went away (WM_CARD_REMOVED): closes as cancelled.
    bool event(QEvent* event) override;

private:
    void OnModeChanged();
    void OnConfirm();

    const CViewerSession& session_;
    uint32_t current_;
    std::vector<StillRateItem> rates_;
    PrintSeries series_;
    QLineEdit* printer_;      // 12010
    QRadioButton* shown_;     // 12020
    QRadioButton* series_b_;  // 12021
    QSpinBox* seconds_;       // 12011 with its spin 12040
    QComboBox* rate_;         // 12030
    QPushButton* confirm_;    // 12000
    QPushButton* cancel_;     // 2
};

} // namespace corvid
