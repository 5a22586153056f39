// The main window's watch on the open card: udisks2's events for a card in a reader
// where they arrive, a once-a-second look otherwise (no monitor, or an image file,
// whose going away no device event announces). A removal during a job goes to the progress
// dialog at once, which hands it to the job; the window resets after the job ended.
#include "app/CardWatch.h"
#include "app/CorvidDuoDlg.h"
#include "jobs/ComProgDLG.h"

#include <QApplication>
#include <QTimer>

namespace corvid {

namespace {

// How often a removal that waits for a job looks whether the job has ended.
constexpr int kJobEndLookMs = 50;

} // namespace

void CCorvidDuoDlg::StartCardWatch()
{
    CCardWatch* watch = CCardWatch::Instance();
    connect(watch, &CCardWatch::deviceEvent, this, &CCorvidDuoDlg::OnDeviceEvent);
    removalWatch_ = new QTimer(this);
    removalWatch_->setInterval(1000);
    connect(removalWatch_, &QTimer::timeout, this, &CCorvidDuoDlg::CheckCardPresent);
    removalWatch_->start();
}

void CCorvidDuoDlg::WatchCard(const SourcePick& pick)
{
    presence_.Watch(pick.isCard ? pick.path : std::string());
}

void CCorvidDuoDlg::OnDeviceEvent(const DeviceEvent& event)
{
    if (presence_.IsRemoval(event) && (model_.state.sourceIsCard || jobRunning_))
        CardGone();
}

void CCorvidDuoDlg::CheckCardPresent()
{
    if (removalPending_ || !model_.state.sourceIsCard)
        return;
    // A disk that the monitor watches is announced when it goes.
    if (!presence_.DiskDevice().empty() && CCardWatch::Instance()->Monitoring())
        return;
    if (CardStillPresent(model_.sourcePath))
        return;
    CardGone();
}

void CCorvidDuoDlg::CardGone()
{
    // A job that reads the card hears of it at once through its progress dialog; the
    // session is reset only after the job has ended, never under it.
    auto* progress = qobject_cast<CComProgDLG*>(QApplication::activeModalWidget());
    if (!jobRunning_ && !progress) {
        CardRemoved();
        return;
    }
    if (progress)
        QCoreApplication::postEvent(progress, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
    if (!removalPending_) {
        removalPending_ = true;
        QTimer::singleShot(kJobEndLookMs, this, &CCorvidDuoDlg::FinishRemovalAfterJob);
    }
}

void CCorvidDuoDlg::FinishRemovalAfterJob()
{
    if (jobRunning_ || qobject_cast<CComProgDLG*>(QApplication::activeModalWidget())) {
        QTimer::singleShot(kJobEndLookMs, this, &CCorvidDuoDlg::FinishRemovalAfterJob);
        return;
    }
    removalPending_ = false;
    CardRemoved();
}

} // namespace corvid
