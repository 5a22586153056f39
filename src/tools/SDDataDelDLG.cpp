/*
 * A modal dialog with two pre-checked options. OnOk opens the card through the write gate, runs
 * CDataDeletion with the chosen parts and the stored state and config root, and closes the device.
 * The dialog ends with 1 or 2 according to the run's result. Setup must be called before DoModal,
 * since OnOk uses the path, state and root stored there. A card-removed message ends the dialog
 * with that message id.
 */
#include "tools/SDDataDelDLG.h"

#include "card/WriteGate.h"
#include "platform/Messages.h"
#include "tools/DataDeletion.h"
#include "ui/MessageEvent.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvid {

CSDDataDelDLG::CSDDataDelDLG(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("録画データ削除"));
    setObjectName(QStringLiteral("121"));
    setModal(true);
    // The dialog's own prompt is the default. The public `prompt` pointer may be replaced with
    // another IUserPrompt before use.
    ownPrompt_ = std::make_unique<CQtUserPrompt>(this);
    prompt = ownPrompt_.get();

    deleteData_ = new QCheckBox(QStringLiteral("録画データ削除"), this);
    deleteData_->setObjectName(QStringLiteral("17040"));
    initialise_ = new QCheckBox(QStringLiteral("記録設定データ初期化"), this);
    initialise_->setObjectName(QStringLiteral("17041"));
    deleteData_->setChecked(true);
    initialise_->setChecked(true);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("17000"));
    // Neither button is auto-default, so focus alone does not make one the Enter target.
    ok_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("2"));
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &CSDDataDelDLG::OnOk);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });

    auto* all = new QVBoxLayout(this);
    all->addWidget(deleteData_);
    all->addWidget(initialise_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    all->addLayout(buttons);
    setMinimumWidth(260);
}

CSDDataDelDLG::~CSDDataDelDLG() = default;

void CSDDataDelDLG::Setup(const std::string& path, const CardHeaderState& state, const std::string& configRoot)
{
    path_ = path;
    state_ = state;
    configRoot_ = configRoot;
}

int CSDDataDelDLG::DoModal()
{
    // Both options are re-checked on each show and focus starts on cancel. A repeated DoModal
    // therefore never inherits the last choice.
    deleteData_->setChecked(true);
    initialise_->setChecked(true);
    cancel_->setFocus();
    return exec();
}

void CSDDataDelDLG::SetControlsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(deleteData_), static_cast<QWidget*>(initialise_),
                       static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_)})
        w->setEnabled(enabled);
}

void CSDDataDelDLG::OnOk()
{
    const bool del = deleteData_->isChecked();
    const bool init = initialise_->isChecked();
    // Nothing chosen closes as cancelled without opening the card.
    if (!del && !init) {
        done(2);
        return;
    }
    CCardDevice device;
    const CardWriteGate gate = OpenCardForWrite(device, path_, roots);
    if (!gate.IsOpen()) {
        // Refused before anything is asked or written.
        prompt->Tell("エラー", gate.message);
        return;
    }
    // Disabled for the length of the run, so the buttons cannot start a second run while questions
    // or the list load are pending.
    SetControlsEnabled(false);
    CDataDeletion deletion(device, state_);
    deletion.deleteData = del;
    deletion.initialise = init;
    deletion.configRoot = configRoot_;
    // Captures the local device by reference, so it is valid only during Run. The wait cursor
    // covers the ring scans.
    deletion.loadLists = [&](PassNumbers& passes) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = LoadNewestPasses(device, state_.header1, passes);
        QApplication::restoreOverrideCursor();
        return ok;
    };
    const uint8_t r = deletion.Run(*prompt);
    // Closed whatever Run returned. deleted_ is taken even for stopped runs, where the generation
    // may already be advanced in the working copy.
    device.Close();
    deleted_ = deletion.Deleted();
    SetControlsEnabled(true);
    // A stopped run (3) leaves the dialog open with its controls enabled again.
    if (r == kDeletionDone)
        done(1);
    else if (r == kDeletionCancelled)
        done(2);
}

bool CSDDataDelDLG::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType() &&
        static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED) {
        done(WM_CARD_REMOVED);
        return true;
    }
    return QDialog::event(event);
}

} // namespace corvid
