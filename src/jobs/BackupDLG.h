// The backup dialog ("バックアップ"): the ticked recordings of the three lists and
// their size, the destination folder or "全てバックアップ", the checks of the start
// button and the copy under the progress window.
#pragma once

#include "jobs/BackupChecks.h"
#include "jobs/BackupJob.h"
#include "ui/ExportDialog.h"

class QCheckBox;
class QLabel;
class QListWidget;

namespace corvid {

class CViewerSession;

// What the dialog ends with when the open card is removed.
inline constexpr int kBackupCardRemoved = 0x902;

class CBackupDLG : public CExportDialog {
    Q_OBJECT
public:
    // The session's lists with their selection bytes are what is offered; `sourcePath`
    // is the open source (a card: its path as picked).
    CBackupDLG(const CViewerSession& session, const std::string& sourcePath, bool sourceIsCard,
               const std::string& folder, QWidget* parent = nullptr);

    const BackupSizes& Sizes() const { return sizes_; }
    // The size text shown now.
    QString SizeText() const;
    // Free space of a folder (statvfs by default).
    FreeSpaceFunction freeSpace = StatvfsFreeSpace;
    // The dated folder of the last backup ("" before one ran).
    const std::string& Written() const { return written_; }

protected:
    void OnStart() override;

private:
    void ApplyAllFlag();

    const CViewerSession& session_;
    std::string sourcePath_;
    bool sourceIsCard_;
    BackupSizes sizes_;
    BackupSelection selection_;
    std::string written_;
    QCheckBox* all_;
    QLabel* size_;
    QListWidget* lists_[3];
    QLabel* labels_[3];
};

} // namespace corvid
