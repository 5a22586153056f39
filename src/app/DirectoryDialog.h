// The folder chooser: the removable cards found on this machine (udisks2's removable
// drives with their partitions; without udisks2 the mount points of their first
// partitions), kept up to date as cards come and go, the folder tree with card image
// files, and a path line.
// OK is enabled only for a choice that can be opened: a card (or card image) that
// ProbeCard accepts, or a folder.
#pragma once

#include "app/SourcePick.h"

#include <QDialog>
#include <QStringList>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace corvid {

class IUserNotice;

class CDirectoryDialog : public QDialog {
    Q_OBJECT
public:
    // `title` is the prompt shown above the tree; the owner is the main window when
    // none is given.
    CDirectoryDialog(const QString& title, IUserNotice& notice, QWidget* owner = nullptr,
                     CardSourceResolver resolver = {});

    void SetFlags(unsigned flags) { flags_ = flags; }
    void SetRoot(const QString& path);
    void SetInitialSelection(const QString& path) { initial_ = path; }
    // The check run on a card when it is selected (ProbeCard by default).
    void SetProbe(CardProbe probe) { probe_ = std::move(probe); }

    // 1 a folder or card was chosen (ChosenPath), 2 cancelled or rejected.
    int DoModal();
    const std::string& ChosenPath() const { return chosen_; }

    // A selection change: the path shown and whether OK may be pressed.
    void SelectPath(const QString& path);
    QString SelectedPath() const { return selected_; }
    bool OkEnabled() const;

    // Whether a card is opened through udisks2, which may ask for a password
    // (CardNeedsDoor by default).
    void SetDoorCheck(std::function<bool(const std::string&)> check) { needsDoor_ = std::move(check); }
    // Where the SD card list comes from (OfferedCards by default).
    void SetCardLister(std::function<std::vector<CardDrive>()> lister)
    {
        lister_ = std::move(lister);
        RefreshCards();
    }
    // Fills the SD card list again (the watch calls it when a device comes or goes).
    void RefreshCards();
    // The path each line of the SD card list opens.
    QStringList CardPaths() const;
    // The note on why the system may ask to authenticate ("" when hidden).
    QString AccessNote() const;

    // The chooser of the pick operations over this dialog.
    static DirectoryChooser Chooser(IUserNotice& notice, QWidget* owner = nullptr);

private:
    void OnTypedPath();

    IUserNotice& notice_;
    CardSourceResolver resolver_;
    CardProbe probe_;
    std::function<std::vector<CardDrive>()> lister_;
    std::function<bool(const std::string&)> needsDoor_;
    unsigned flags_ = 1;
    QString initial_;
    QString selected_;
    std::string chosen_;
    QLabel* prompt_;
    QListWidget* cards_;
    QTreeView* tree_;
    QFileSystemModel* model_;
    QLineEdit* path_;
    QLabel* access_;
    QPushButton* ok_;
};

} // namespace corvid
