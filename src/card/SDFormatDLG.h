// The format dialog ("SDカード フォーマット"): quick or full format, keeping the
// record settings, the two questions, and the format's jobs under one progress
// window. Every refusal of the write-safety rules is shown before anything is
// written. The work itself is CFormatter's.
#pragma once

#include "card/DiskControl.h"
#include "card/Formatter.h"
#include "ui/QtUserPrompt.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace corvid {

class CComProgDLG;

class CSDFormatDLG : public QDialog {
    Q_OBJECT
public:
    explicit CSDFormatDLG(QWidget* parent = nullptr);
    ~CSDFormatDLG() override;

    // Opened by the main window: reads the card at path; modelCode is the window's model.
    void Setup(const std::string& path, uint32_t modelCode);
    // Opened by the record settings dialog: its records with its settings applied.
    // The opener is ended with 0x902 too when the card goes away.
    void SetupFromSettings(const std::string& path, uint32_t modelCode, const CardHeaderState& records,
                           QDialog* opener);

    // 1 formatted, 2 cancelled or failed, 0x902 the card went away.
    int DoModal();

    CFormatter& Formatter() { return *formatter_; }
    QWidget* Control(int id) const;

    // Messages and questions (message boxes over this dialog unless replaced).
    IUserPrompt* prompt = nullptr;
    SystemRoots roots;
    // What unmounts the card and re-reads its partitions (the system's by default).
    IDiskControl* disk = nullptr;
    // Called with every progress dialog before its job runs.
    std::function<void(CComProgDLG&)> beforeJob;
    // The main window learns that a format starts (WM_FORMAT_STARTED).
    std::function<void()> formatStarted;
    // The main window's title during the zero fill (called on this thread).
    std::function<void(const QString&)> setMainTitle;

    // "ドライブ E:" for the card at path.
    static QString DriveText(const std::string& path);
    // "使用機種：　K-22" for a model code.
    static QString ModelText(uint32_t modelCode);

protected:
    bool event(QEvent* event) override;

private:
    void Build();
    void ShowChoices();
    void OnStart();
    void SetControlsEnabled(bool enabled);

    std::unique_ptr<CFormatter> formatter_;
    std::unique_ptr<CQtUserPrompt> ownPrompt_;
    std::unique_ptr<LinuxDiskControl> ownDisk_;
    std::string path_;
    QDialog* opener_ = nullptr;
    bool imageFile_ = false;
    QLabel* drive_ = nullptr;        // 16100
    QRadioButton* quick_ = nullptr;  // 16020
    QRadioButton* full_ = nullptr;   // 16021
    QCheckBox* keep_ = nullptr;      // 16040
    QLabel* model_ = nullptr;        // 16101
    QLabel* imageNote_ = nullptr;
    QPushButton* start_ = nullptr;   // 16000
    QPushButton* cancel_ = nullptr;  // 2
};

} // namespace corvid
