/*
 * Runs a job under a modal progress window. DoModal gives the run a new number, starts the
 * JobRunner with the window's message target and then blocks in exec. The worker's notices arrive
 * as CMessageEvents: OnNotice passes each to the runner, redraws from the runner's view, may show
 * the completion text and ends exec with the runner's result. Cancel and card removal also go
 * through the runner. Enter, Escape and the close box cannot end the window.
 */
#include "jobs/ComProgDLG.h"

#include "ui/SkinImages.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace corvid {

namespace {

// ShortcutOverride is caught too, so no shortcut or default button acts on these keys.
bool IsEnterOrEscape(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return false;
    int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

// The frame hints give the window a title bar but no close button.
CComProgDLG::CComProgDLG(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), target_(this)
{
    setWindowTitle(QStringLiteral("タイトル"));
    setModal(true);
    // Wide enough for the longest message (the format's warning not to pull the card).
    setFixedSize(380, 110);
    setFont(ViewerFont(12));

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("10100"));
    message_->setGeometry(12, 10, 356, 22);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("10000"));
    bar_->setGeometry(12, 38, 356, 18);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);

    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("10101"));
    step_->setGeometry(12, 74, 250, 22);

    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("10010"));
    cancel_->setGeometry(280, 70, 88, 28);
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    // The filter keeps Enter from pressing the cancel button while it has focus.
    cancel_->installEventFilter(this);
    connect(cancel_, &QPushButton::clicked, this, &CComProgDLG::OnCancel);

    doneNotice_ = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
        box.exec();
    };
}

CComProgDLG::~CComProgDLG() = default;

bool CComProgDLG::Setup(IJob& job, uint8_t kind, bool fromCard)
{
    runner_.Setup(job, kind, fromCard);
    return true;
}

// Refresh runs after Start so the first frame shows the view the runner set up for this kind.
int CComProgDLG::DoModal()
{
    // Notices still queued from an earlier run carry its number and are dropped.
    target_.SetRun(++run_);
    runner_.Start(target_);
    Refresh();
    exec();
    return runner_.Result();
}

void CComProgDLG::Refresh()
{
    const JobProgressView& view = runner_.View();
    setWindowTitle(QString::fromStdString(view.caption));
    message_->setText(QString::fromStdString(view.message));
    step_->setText(QString::fromStdString(view.stepText));
    step_->setEnabled(view.stepLineEnabled);
    bar_->setVisible(view.barVisible);
    bar_->setValue(view.position);
}

void CComProgDLG::OnNotice(const Message& notice)
{
    NoticeEffect effect = runner_.OnNotice(notice);
    if (effect.viewChanged)
        Refresh();
    if (effect.showDoneText && doneNotice_) {
        const JobProgressView& view = runner_.View();
        doneNotice_(QString::fromStdString(view.title), QString::fromStdString(view.doneText));
    }
    // done ends exec, so DoModal returns the runner's result.
    if (effect.ended)
        done(runner_.Result());
}

void CComProgDLG::OnCancel()
{
    done(runner_.Cancel());
}

void CComProgDLG::CardRemoved()
{
    runner_.CardRemoved();
}

bool CComProgDLG::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType()) {
        auto* message = static_cast<CMessageEvent*>(event);
        // Card removal is handled whatever run it belongs to; other notices are dropped unless
        // they carry the current run's number.
        if (message->message.id == WM_CARD_REMOVED)
            CardRemoved();
        else if (message->run == run_)
            OnNotice(message->message);
        return true;
    }
    if (IsEnterOrEscape(event)) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

bool CComProgDLG::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnterOrEscape(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CComProgDLG::keyPressEvent(QKeyEvent* event)
{
    // Without this, QDialog's Escape handling would reject the dialog while the job runs.
    if (IsEnterOrEscape(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CComProgDLG::closeEvent(QCloseEvent* event)
{
    // No close box: only the cancel button and the job's notices end the run.
    if (runner_.Running())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace corvid
