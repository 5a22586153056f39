// The progress window of every job: title, message line, bar, step line and a cancel
// button. It runs the job on a worker thread through JobRunner, turns the worker's
// posted notices into what it shows, and ends its modal run with the job's outcome.
#pragma once

#include "jobs/Job.h"
#include "jobs/JobRunner.h"
#include "ui/MessageEvent.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvid {

class CComProgDLG : public QDialog {
    Q_OBJECT
public:
    explicit CComProgDLG(QWidget* parent = nullptr);
    ~CComProgDLG() override;

    // Set-up: the job (not owned; it must outlive the dialog's runs), its kind and the
    // kind's texts. `fromCard` chooses the message of the list and data loads.
    bool Setup(IJob& job, uint8_t kind, bool fromCard = true);
    bool SetupListLoad(IJob& job, bool fromCard) { return Setup(job, kJobListLoad, fromCard); }
    bool SetupDataLoad(IJob& job, bool fromCard) { return Setup(job, kJobDataLoad, fromCard); }
    // The format flow changes the kind between runs of the same dialog; texts stay.
    void SetKind(uint8_t kind) { runner_.SetKind(kind); }
    void SetStepCount(uint16_t count) { runner_.View().stepCount = count; }

    // Runs the job under the window: 1 done, 2 cancelled, else the failure code.
    int DoModal();

    // The open card went away (also reached by a WM_CARD_REMOVED message event).
    void CardRemoved();

    // Shows the completion text; a message box by default (tests replace it).
    using DoneNotice = std::function<void(const QString& title, const QString& text)>;
    void SetDoneNotice(DoneNotice notice) { doneNotice_ = std::move(notice); }

    JobRunner& Runner() { return runner_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCancel();
    void Refresh();
    void OnNotice(const Message& notice);

    QLabel* message_;      // 10100
    QProgressBar* bar_;    // 10000
    QLabel* step_;         // 10101
    QPushButton* cancel_;  // 10010
    DoneNotice doneNotice_;
    uint64_t run_ = 0;
    // Declared before the runner: the runner ends its worker before the target goes.
    CQtMessageTarget target_;
    JobRunner runner_;
};

} // namespace corvid
