/*
 * Runs the format dialog. Setup or SetupFromSettings builds a CFormatter for the path and sets
 * which choices are offered. OnStart passes the write gate, fills the formatter from the controls,
 * asks its questions through Confirm, then runs Format with a job host that shows each job in a
 * progress window. Title updates from the worker are queued onto this thread, and a card-removal
 * message closes the dialog only while it is idle.
 */
#include "card/SDFormatDLG.h"

#include "card/WriteGate.h"
#include "jobs/ComProgDLG.h"
#include "jobs/JobKinds.h"
#include "tools/InitialSettings.h"
#include "platform/Messages.h"
#include "ui/MessageEvent.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace corvid {

namespace {

constexpr const char* kImageNote =
    "イメージファイルのため、SDカードの抜き差しの手順は行いません。";

// The format's title updates come from the worker: they are handed to the window's thread.
class QueuedTitles : public IFormatTitleTarget {
public:
    QueuedTitles(QObject* context, std::function<void(const QString&)> main) : context_(context), main_(std::move(main)) {}
    void SetProgress(CComProgDLG* progress) { progress_ = progress; }
    // The queued call carries its own copy of main_ and the title, so it touches nothing of this
    // object when it runs; the adapter lives only on OnStart's stack.
    void SetMainTitle(const std::string& title) override
    {
        if (!main_)
            return;
        QMetaObject::invokeMethod(context_, [main = main_, t = QString::fromStdString(title)] { main(t); },
                                  Qt::QueuedConnection);
    }
    void SetProgressTitle(const std::string& title) override
    {
        // Guarded twice: the copy taken here is null if the window is already gone, and the
        // captured one is checked again when the queued call runs, since the window may close in
        // between.
        QPointer<CComProgDLG> progress = progress_.data();
        if (!progress)
            return;
        QMetaObject::invokeMethod(progress, [progress, t = QString::fromStdString(title)] {
            if (progress)
                progress->setWindowTitle(t);
        }, Qt::QueuedConnection);
    }

private:
    QObject* context_;
    std::function<void(const QString&)> main_;
    QPointer<CComProgDLG> progress_;
};

// WM_FORMAT_STARTED reaches the main window through the dialog's hook.
class StartedNotice : public IMessageTarget {
public:
    explicit StartedNotice(const std::function<void()>& started) : started_(started) {}
    void Post(const Message& message) override
    {
        if (message.id == WM_FORMAT_STARTED && started_)
            started_();
    }

private:
    // A reference to the dialog's formatStarted, not a copy, read when the message arrives; the
    // notice lives only inside OnStart.
    const std::function<void()>& started_;
};

} // namespace

CSDFormatDLG::CSDFormatDLG(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("SDカード フォーマット"));
    setObjectName(QStringLiteral("120"));
    setModal(true);
    ownPrompt_ = std::make_unique<CQtUserPrompt>(this);
    prompt = ownPrompt_.get();
    Build();
}

CSDFormatDLG::~CSDFormatDLG() = default;

void CSDFormatDLG::Build()
{
    drive_ = new QLabel(this);
    // Each control's object name is its numeric id as text, which is how Control(id) finds it.
    drive_->setObjectName(QStringLiteral("16100"));
    quick_ = new QRadioButton(QStringLiteral("クイックフォーマット"), this);
    quick_->setObjectName(QStringLiteral("16020"));
    full_ = new QRadioButton(QStringLiteral("完全フォーマット"), this);
    full_->setObjectName(QStringLiteral("16021"));
    keep_ = new QCheckBox(QStringLiteral("記録設定データを維持"), this);
    keep_->setObjectName(QStringLiteral("16040"));
    model_ = new QLabel(this);
    model_->setObjectName(QStringLiteral("16101"));
    imageNote_ = new QLabel(QString::fromUtf8(kImageNote), this);
    imageNote_->setObjectName(QStringLiteral("imageNote"));
    imageNote_->setWordWrap(true);
    imageNote_->hide();
    start_ = new QPushButton(QStringLiteral("スタート"), this);
    start_->setObjectName(QStringLiteral("16000"));
    start_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("2"));
    cancel_->setAutoDefault(false);
    connect(start_, &QPushButton::clicked, this, &CSDFormatDLG::OnStart);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
    // Switching between quick and full toggles full_, which shows or hides the image note.
    connect(full_, &QRadioButton::toggled, this, [this](bool) { ShowChoices(); });

    auto* all = new QVBoxLayout(this);
    all->addWidget(drive_);
    all->addWidget(quick_);
    all->addWidget(full_);
    all->addWidget(keep_);
    all->addWidget(model_);
    all->addWidget(imageNote_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    all->addLayout(buttons);
    setMinimumWidth(320);
}

QWidget* CSDFormatDLG::Control(int id) const
{
    // Null when no child carries that id as its name.
    return findChild<QWidget*>(QString::number(id));
}

QString CSDFormatDLG::DriveText(const std::string& path)
{
    std::string shown = path;
    // Trailing slashes are dropped, but a lone "/" stays: "/media/card//" shows as "/media/card".
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return QStringLiteral("ドライブ ") + QString::fromStdString(shown);
}

QString CSDFormatDLG::ModelText(uint32_t modelCode)
{
    const char* name = modelCode == kModelK21 ? "K-21" : modelCode == kModelK22 ? "K-22" : "非対応の機種";
    return QStringLiteral("使用機種：　") + QString::fromUtf8(name);
}

void CSDFormatDLG::Setup(const std::string& path, uint32_t modelCode)
{
    path_ = path;
    // No opener from the main window, so a removal ends only this dialog.
    opener_ = nullptr;
    formatter_ = std::make_unique<CFormatter>(path, modelCode);
    formatter_->roots = roots;
    // ReadCard must run before QuickOffered, which decides from what was read whether quick format
    // and keeping settings are offered; otherwise full format is preselected.
    formatter_->ReadCard();
    imageFile_ = roots.Resolver().Resolve(path).source.kind == CardSourceKind::ImageFile;
    drive_->setText(DriveText(path));
    model_->setText(ModelText(modelCode));
    const bool quick = formatter_->QuickOffered();
    quick_->setEnabled(quick);
    keep_->setEnabled(quick);
    (quick ? quick_ : full_)->setChecked(true);
    ShowChoices();
}

void CSDFormatDLG::SetupFromSettings(const std::string& path, uint32_t modelCode, const CardHeaderState& records,
                                     QDialog* opener)
{
    path_ = path;
    opener_ = opener;
    formatter_ = std::make_unique<CFormatter>(path, modelCode);
    formatter_->roots = roots;
    // The settings dialog's records replace reading the card, and quick format is then always
    // offered.
    formatter_->UseRecords(records);
    imageFile_ = roots.Resolver().Resolve(path).source.kind == CardSourceKind::ImageFile;
    drive_->setText(DriveText(path));
    model_->setText(ModelText(records.header1.modelCode.Get()));
    quick_->setEnabled(true);
    keep_->setEnabled(true);
    quick_->setChecked(true);
    ShowChoices();
}

void CSDFormatDLG::ShowChoices()
{
    // On an image file there is no card to take out: say so where the full format is chosen.
    imageNote_->setVisible(imageFile_ && full_->isChecked());
    adjustSize();
}

int CSDFormatDLG::DoModal()
{
    cancel_->setFocus();
    return exec();
}

void CSDFormatDLG::SetControlsEnabled(bool enabled)
{
    // Quick and keep stay off while QuickOffered is false, even when everything else is
    // re-enabled.
    const bool quickOffered = formatter_ && formatter_->QuickOffered();
    quick_->setEnabled(enabled && quickOffered);
    full_->setEnabled(enabled);
    keep_->setEnabled(enabled && quickOffered);
    start_->setEnabled(enabled);
    cancel_->setEnabled(enabled);
}

void CSDFormatDLG::OnStart()
{
    if (!formatter_)
        return;
    // Controls stay disabled for the whole run; a disabled Start is also what event() reads as a
    // format in progress.
    SetControlsEnabled(false);
    // The safety rules first: a refused card is never asked about, never written.
    {
        // The probe device is closed straight after the check; only the verdict and its message
        // are kept.
        CCardDevice probe;
        const CardWriteGate gate = OpenCardForWrite(probe, path_, roots);
        probe.Close();
        if (!gate.IsOpen()) {
            prompt->Tell(kFormatCaption, gate.message);
            SetControlsEnabled(true);
            return;
        }
    }
    CFormatter& f = *formatter_;
    f.formatKind = full_->isChecked() ? kFormatFull : kFormatQuick;
    // A checked box that is disabled because quick format is not offered does not keep settings.
    f.keepSettings = keep_->isChecked() && keep_->isEnabled();
    f.prompt = prompt;
    if (!disk) {
        // Without an injected disk control, the system's is created once and kept for later
        // starts.
        ownDisk_ = std::make_unique<LinuxDiskControl>(roots);
        disk = ownDisk_.get();
    }
    f.disk = disk;
    // A no to the questions ends the dialog as cancelled, with nothing written.
    if (!f.Confirm()) {
        done(2);
        return;
    }
    StartedNotice started(formatStarted);
    f.mainWindow = &started;
    // Both adapters live on this stack frame and are detached from the formatter after Format
    // returns, before they go out of scope.
    QueuedTitles titles(this, setMainTitle);
    f.titles = &titles;

    // One progress window for the passes; the card reading gets its own.
    CComProgDLG progress(this);
    progress.Setup(f, kJobFormatPrepare);
    titles.SetProgress(&progress);
    // Runs each job modally and returns its window's result: the card-reading analysis gets a
    // fresh window, and every other kind reuses the one progress window with its kind switched.
    const CFormatter::JobHost host = [&](IJob& job, uint8_t kind) {
        if (kind == kJobFormatAnalyse) {
            CComProgDLG analysis(this);
            analysis.Setup(job, kJobFormatAnalyse);
            if (beforeJob)
                beforeJob(analysis);
            return analysis.DoModal();
        }
        progress.SetKind(kind);
        if (beforeJob)
            beforeJob(progress);
        return progress.DoModal();
    };
    const uint8_t result = f.Format(host);
    f.titles = nullptr;
    f.mainWindow = nullptr;
    if (setMainTitle)
        setMainTitle(QString());
    // Any Format result other than 1 is reported as 2.
    done(result == 1 ? 1 : 2);
}

bool CSDFormatDLG::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType() &&
        static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED) {
        // A running format takes the card away itself; only an idle dialog closes.
        if (start_->isEnabled()) {
            if (opener_)
                opener_->done(WM_CARD_REMOVED);
            done(WM_CARD_REMOVED);
        }
        return true;
    }
    return QDialog::event(event);
}

} // namespace corvid
