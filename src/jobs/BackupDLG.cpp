/*
 * Builds the backup dialog from the session's list rows: three list boxes of ticked recordings, a
 * folder row, an "all" checkbox and a size label. The selection and the sizes are taken once, when
 * the dialog is built. The checkbox then only switches between the stored selected and total size
 * texts and enables or disables the lists. On Start the dialog fills a BackupStartInput and runs
 * CheckBackupStart; if that passes, it runs a CBackupJob and closes.
 */
#include "jobs/BackupDLG.h"

#include "jobs/JobKinds.h"
#include "platform/CardSourceResolver.h"
#include "playback/ViewerSession.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

namespace corvid {

namespace {

constexpr const char* kBackupCaption = "バックアップ";

} // namespace

CBackupDLG::CBackupDLG(const CViewerSession& session, const std::string& sourcePath, bool sourceIsCard,
                       const std::string& folder, QWidget* parent)
    : CExportDialog(QStringLiteral("バックアップ"), parent), session_(session), sourcePath_(sourcePath),
      sourceIsCard_(sourceIsCard)
{
    setFixedSize(654, 420);
    SetCardRemovedResult(kBackupCardRemoved);

    // Event left, continuous in the middle, history right.
    struct Column {
        int list, label;
        const char* text;
        uint8_t kind;
    };
    // Each column pairs the object names of its list and label with its heading and list kind; the
    // order here sets the columns from left to right.
    const Column columns[3] = {{14060, 14070, "バックアップされるイベント記録", kKindEvent},
                               {14061, 14071, "バックアップされる常時録画", kKindContinuous},
                               {14062, 14072, "バックアップされる履歴記録", kKindHistory}};
    // The width left after 14-pixel margins on each side and two 10-pixel gaps, split three ways:
    // (654 − 28 − 20) / 3 = 202, which puts the columns at x = 14, 226 and 438.
    const int columnWidth = (width() - 28 - 2 * 10) / 3;
    for (int c = 0; c < 3; ++c) {
        const int x = 14 + c * (columnWidth + 10);
        labels_[c] = AddLabel(QString::fromUtf8(columns[c].text), QRect(x, 12, columnWidth, 22));
        labels_[c]->setObjectName(QString::number(columns[c].label));
        lists_[c] = new QListWidget(this);
        lists_[c]->setObjectName(QString::number(columns[c].list));
        lists_[c]->setGeometry(x, 36, columnWidth, 250);
        // Only ticked rows become lines, so an empty box means nothing is ticked in that list.
        for (const std::string& line : BackupListLines(session_.Rows(columns[c].kind)))
            lists_[c]->addItem(QString::fromStdString(line));
    }
    // The selection is copied into the dialog, and the sizes below are worked out from that copy
    // once.
    selection_.continuous = session_.Rows(kKindContinuous).selected;
    selection_.event = session_.Rows(kKindEvent).selected;
    selection_.history = session_.Rows(kKindHistory).selected;
    sizes_ = ComputeBackupSizes(session_.source, selection_);

    SetFolder(folder);
    AddFolderRow(14010, 14001, 300, width() - 150);
    all_ = new QCheckBox(QStringLiteral("全てバックアップ"), this);
    all_->setObjectName(QStringLiteral("14040"));
    all_->setGeometry(width() - 146, 300, 140, 24);
    connect(all_, &QCheckBox::toggled, this, &CBackupDLG::ApplyAllFlag);

    AddLabel(QStringLiteral("バックアップデータサイズ"), QRect(14, 372, 180, 28));
    size_ = AddLabel(QStringLiteral("MB"), QRect(196, 372, 160, 28));
    size_->setObjectName(QStringLiteral("14075"));
    AddStartCancel(14000, 372, width() - 14);
    // Sets the lists' enabled state and the size text for the checkbox's first state; the
    // connected handler only runs on later toggles.
    ApplyAllFlag();
}

QString CBackupDLG::SizeText() const
{
    return size_->text();
}

void CBackupDLG::ApplyAllFlag()
{
    const bool all = all_->isChecked();
    for (int c = 0; c < 3; ++c) {
        lists_[c]->setEnabled(!all);
        labels_[c]->setEnabled(!all);
    }
    size_->setText(QString::fromStdString(all ? sizes_.TotalText() : sizes_.SelectedText()));
}

void CBackupDLG::OnStart()
{
    BackupStartInput input;
    input.folder = Folder();
    input.sourcePath = sourcePath_;
    if (sourceIsCard_) {
        // Only a card source gets a card root. If it cannot be resolved, the root stays empty and
        // the on-card test refuses nothing.
        const CardSourceResult resolved = CardSourceResolver().Resolve(sourcePath_);
        if (resolved.ok)
            input.cardRoot = resolved.source.configRoot;
    }
    input.all = all_->isChecked();
    input.sizes = sizes_;
    // True when any of the three boxes holds a line.
    input.hasItems = lists_[0]->count() + lists_[1]->count() + lists_[2]->count() > 0;
    // On the first failing check its message is shown and the dialog stays open for another try.
    if (const BackupCheck check = CheckBackupStart(input, freeSpace); check != BackupCheck::Ok) {
        const BackupCheckMessage message = BackupCheckText(check);
        Prompt().Tell(message.caption, message.text);
        return;
    }
    BackupJobRequest request;
    request.folder = input.folder;
    request.all = input.all;
    request.selection = selection_;
    CBackupJob job(session_.source, request);
    // A result of 1 keeps the folder the job wrote. Any other result shows the job's error text
    // when it has one.
    const int result = RunJob(job, kJobBackup, sourceIsCard_);
    if (result == 1) {
        written_ = job.Folder();
    } else if (const char* text = BackupJobErrorText(job.Error()); text && *text) {
        Prompt().Tell(kBackupCaption, text);
    }
    // The dialog ends with 1 after the job whether it succeeded or not.
    done(1);
}

} // namespace corvid
