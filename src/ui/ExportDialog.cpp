/*
 * Shared base for export dialogs. Derived dialogs place controls with AddFolderRow and
 * AddStartCancel and find them again by numeric object name through Control. Browse picks a folder
 * through the replaceable chooseFolder callable. RunJob disables every control, runs a progress
 * dialog until its worker has joined, restores the controls, and then shows the collected job
 * messages through prompt_. A card-removal message event closes the dialog with
 * cardRemovedResult_.
 */
#include "ui/ExportDialog.h"

#include "app/DirectoryDialog.h"
#include "jobs/ComProgDLG.h"
#include "platform/Messages.h"
#include "ui/MessageBoxPrompt.h"
#include "ui/MessageEvent.h"
#include "ui/SkinImages.h"
#include "ui/UserNotice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvid {

namespace {

constexpr const char* kChooseFolder = "フォルダを選択してください";

} // namespace

CExportDialog::CExportDialog(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ownPrompt_(std::make_unique<CMessageBoxPrompt>(this)), prompt_(ownPrompt_.get())
{
    setWindowTitle(title);
    setModal(true);
    setFont(ViewerFont(12));
    // The default chooser opens a directory dialog at the current folder. It returns that dialog's
    // result and fills path whatever the result.
    chooseFolder = [this](const std::string& prompt, std::string& path) {
        CMessageBoxNotice notice(this);
        CDirectoryDialog dialog(QString::fromStdString(prompt), notice, this);
        dialog.SetInitialSelection(QString::fromStdString(folder_));
        const int result = dialog.DoModal();
        path = dialog.ChosenPath();
        return result;
    };
}

CExportDialog::~CExportDialog() = default;

QWidget* CExportDialog::Control(int id) const
{
    // Searches by the object name that equals the id; gives null when no child has it.
    return findChild<QWidget*>(QString::number(id));
}

QLabel* CExportDialog::AddLabel(const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, this);
    label->setGeometry(place);
    return label;
}

void CExportDialog::AddFolderRow(int editId, int browseId, int y, int width)
{
    AddLabel(QStringLiteral("保存する場所"), QRect(14, y, 110, 24));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QString::number(editId));
    folderEdit_->setReadOnly(true);
    // The row layout: label from x 14, edit from 124 up to width - 100, and Browse from width - 90
    // to width - 14.
    folderEdit_->setGeometry(124, y, width - 124 - 100, 24);
    auto* browse = new QPushButton(QStringLiteral("参照"), this);
    browse->setObjectName(QString::number(browseId));
    browse->setAutoDefault(false);
    browse->setGeometry(width - 90, y - 1, 76, 26);
    connect(browse, &QPushButton::clicked, this, &CExportDialog::Browse);
    // Shows a folder set before the row existed; SetFolder updates the edit later.
    folderEdit_->setText(QString::fromStdString(folder_));
}

void CExportDialog::AddStartCancel(int startId, int y, int right)
{
    start_ = new QPushButton(QStringLiteral("スタート"), this);
    start_->setObjectName(QString::number(startId));
    start_->setAutoDefault(false);
    start_->setGeometry(right - 180, y, 84, 28);
    connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("2"));
    cancel_->setAutoDefault(false);
    cancel_->setGeometry(right - 88, y, 84, 28);
    // Uses code 2, the same value DoModal returns for a rejected dialog.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(2); });
    cancel_->setFocus();
}

void CExportDialog::SetFolder(const std::string& folder)
{
    folder_ = folder;
    if (folderEdit_)
        folderEdit_->setText(QString::fromStdString(folder));
}

void CExportDialog::Browse()
{
    std::string chosen;
    // The folder changes only when the chooser returns 1 with a non-empty path.
    if (chooseFolder && chooseFolder(kChooseFolder, chosen) == 1 && !chosen.empty())
        SetFolder(chosen);
}

int CExportDialog::DoModal()
{
    if (cancel_)
        cancel_->setFocus();
    const int result = exec();
    // A rejected dialog (Esc, the close box) counts as cancelled.
    return result == QDialog::Rejected ? 2 : result;
}

void CExportDialog::SetControlsEnabled(bool enabled)
{
    // Only direct children change; widgets nested inside them follow their parents' enabled state.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(enabled);
}

int CExportDialog::RunJob(IJob& job, uint8_t kind, bool fromCard)
{
    // Each control's own enabled state is kept across the run.
    std::vector<std::pair<QWidget*, bool>> states;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        states.emplace_back(child, child->isEnabled());
    SetControlsEnabled(false);
    int result = 0;
    {
        // The progress dialog is scoped so it is destroyed before the controls are re-enabled.
        CComProgDLG progress(this);
        progress.Setup(job, kind, fromCard);
        // beforeJob can adjust the progress dialog before it runs.
        if (beforeJob)
            beforeJob(progress);
        if (jobRunning)
            jobRunning(true);
        result = progress.DoModal();
        // The worker may still be finishing after a cancel; its job must not be used
        // by anyone else until it has.
        progress.Runner().Join();
        if (jobRunning)
            jobRunning(false);
    }
    for (const auto& [child, enabled] : states)
        child->setEnabled(enabled);
    // Messages gathered during the job are shown only after the controls are usable again.
    jobMessages_.ShowTo(*prompt_);
    return result;
}

bool CExportDialog::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType()) {
        // Every message event is consumed here, but only card removal closes the dialog.
        if (static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED)
            done(cardRemovedResult_);
        return true;
    }
    return QDialog::event(event);
}

} // namespace corvid
