// What the export dialogs (still, movie, log, backup) share: the destination folder
// row with its browse button, the hooks through which the window and the tests reach
// them, running a job under the progress window with every control disabled, the
// job's messages shown afterwards, and closing when the open card is removed.
#pragma once

#include "app/SourcePick.h"
#include "jobs/Job.h"
#include "jobs/JobMessages.h"
#include "tools/UserPrompt.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvid {

class CComProgDLG;

class CExportDialog : public QDialog {
    Q_OBJECT
public:
    CExportDialog(const QString& title, QWidget* parent);
    ~CExportDialog() override;

    // Messages and questions of the dialog (message boxes over it by default).
    void SetPrompt(IUserPrompt* prompt) { prompt_ = prompt ? prompt : ownPrompt_.get(); }
    IUserPrompt& Prompt() { return *prompt_; }
    // The folder chooser of the browse button (the program's folder chooser by default).
    DirectoryChooser chooseFolder;
    // Called with the progress window before a job runs under it.
    std::function<void(CComProgDLG&)> beforeJob;
    // Told when a job starts (true) and ends (false) on the window's session.
    std::function<void(bool running)> jobRunning;

    // Runs the dialog: 1 after a job ran, else how it ended (2 cancelled, or the
    // progress window's result, or what card removal ends it with).
    int DoModal();

    // The destination folder.
    const std::string& Folder() const { return folder_; }
    void SetFolder(const std::string& folder);
    // The browse button: the folder chooser, and the chosen folder when it was OK.
    void Browse();

    QWidget* Control(int id) const;

protected:
    // The folder row: the label "保存する場所", the read-only edit and "参照".
    void AddFolderRow(int editId, int browseId, int y, int width);
    // The start and cancel buttons at the bottom right; start runs OnStart.
    void AddStartCancel(int startId, int y, int right);
    QLabel* AddLabel(const QString& text, const QRect& place);
    QPushButton* StartButton() const { return start_; }
    virtual void OnStart() = 0;

    // Runs the job as `kind` under the progress window with the controls disabled;
    // the job's messages are shown when it ended. Returns the progress result.
    int RunJob(IJob& job, uint8_t kind, bool fromCard = true);
    CJobMessages& JobMessages() { return jobMessages_; }
    // The result the dialog ends with when the open card is removed.
    void SetCardRemovedResult(int result) { cardRemovedResult_ = result; }

    bool event(QEvent* event) override;

private:
    void SetControlsEnabled(bool enabled);

    std::unique_ptr<IUserPrompt> ownPrompt_;
    IUserPrompt* prompt_;
    CJobMessages jobMessages_;
    std::string folder_;
    QLineEdit* folderEdit_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int cardRemovedResult_ = 2;
};

} // namespace corvid
