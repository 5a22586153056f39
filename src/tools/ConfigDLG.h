// The record settings dialog ("記録設定"): every control of the recorder's settings
// for both models, the save sequence with its questions, and the buttons into
// formatting, recorded-data deletion and backup. The decisions are CConfigLogic's
// and SaveConfig's; this class copies their state into widgets (object names are
// the control ids) and the user's actions back.
#pragma once

#include "card/WriteSafety.h"
#include "recording/CardHeaderState.h"
#include "tools/ConfigLogic.h"
#include "tools/ConfigSave.h"
#include "ui/QtUserPrompt.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

namespace corvid {

class CComProgDLG;
class CPasswdDLG;
class CSDDataDelDLG;
class CSDFormatDLG;

class CConfigDLG : public QDialog {
    Q_OBJECT
public:
    explicit CConfigDLG(QWidget* parent = nullptr);
    ~CConfigDLG() override;

    // Reads the card at path (header, parameter records, config files) and fills the
    // controls. False when the card holds no readable recorder header.
    bool LoadCard(const std::string& path, ConfigInputs inputs);
    // View-only (a backup folder is shown): the settings of the given header.
    void LoadView(const CardHeaderState& state, ConfigInputs inputs);

    // 1 saved (or nothing changed), 2 cancelled, 0x902 the card went away.
    int DoModal();

    const CardHeaderState& Records() const { return state_; }
    QWidget* Control(int id) const;
    // A format or a deletion run from the dialog changed the card.
    bool CardChanged() const { return cardChanged_; }

    // Questions and messages (message boxes over this dialog unless replaced).
    IUserPrompt* prompt = nullptr;
    SystemRoots roots;
    // The password dialog (its DoModal by default): 1 OK, 2 cancel.
    std::function<int(CPasswdDLG&)> runPasswordDialog;
    // The backup before data go (20008 and the save's question); 1 when made.
    std::function<uint8_t()> runBackup;
    // The format and deletion dialogs (their DoModal by default).
    std::function<int(CSDFormatDLG&)> runFormatDialog;
    std::function<int(CSDDataDelDLG&)> runDeletionDialog;
    // Called with every progress dialog before its job runs.
    std::function<void(CComProgDLG&)> beforeJob;
    // Tells the main window that a format starts (it then expects the card to go).
    std::function<void()> formatStarted;

    // Pushes the logic's control state into the widgets.
    void Refresh();

protected:
    bool event(QEvent* event) override;
    void reject() override;

private:
    void Build();
    void OnSave();
    void OnFormat();
    void OnDeleteData();
    void OnBackup();
    bool CardToolAllowed(bool needsSupportedModel);
    // After the format or deletion dialog: read the card again, or close on its removal.
    void CardToolEnded(int result);
    bool Reread();
    void ShowLoaded();
    void Bind(int id, QWidget* widget);

    CConfigLogic logic_;
    CardHeaderState state_;
    std::string path_;
    SaveReport lastSave_;
    std::unique_ptr<CQtUserPrompt> ownPrompt_;
    std::map<int, QWidget*> controls_;
    std::map<int, QComboBox*> combos_;
    std::map<int, QLabel*> comboLabels_;
    struct SliderWidgets {
        QSlider* slider = nullptr;
        QLabel* name = nullptr;
        QLabel* value = nullptr;
    };
    std::map<int, SliderWidgets> sliders_;
    QLineEdit* cardId_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* setDateTime_ = nullptr;
    QCheckBox* simpleMode_ = nullptr;
    QCheckBox* selfAdjust_ = nullptr;
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QLineEdit* eventFrameRate_ = nullptr;
    QLabel* eventFrameRateLabel_ = nullptr;
    QLineEdit* cardModel_ = nullptr;
    QLabel* rangeLow_ = nullptr;
    QLabel* rangeHigh_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool refreshing_ = false;
    bool cardChanged_ = false;
};

} // namespace corvid
