// The recorded-data deletion dialog ("録画データ削除"): delete the recordings and/or
// put the record settings back to their initial values. The work is CDataDeletion's;
// the card is opened through the write gate, and a refusal is shown before anything
// is written.
#pragma once

#include "card/WriteSafety.h"
#include "recording/CardHeaderState.h"
#include "ui/QtUserPrompt.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QPushButton;

namespace corvid {

class CSDDataDelDLG : public QDialog {
    Q_OBJECT
public:
    explicit CSDDataDelDLG(QWidget* parent = nullptr);
    ~CSDDataDelDLG() override;

    // The card, its header state as loaded, and its config folder ("" for none).
    void Setup(const std::string& path, const CardHeaderState& state, const std::string& configRoot);

    // 1 done, 2 cancelled (nothing chosen or the question declined), 0x902 the card went away.
    int DoModal();

    // The generation was advanced by the last run.
    bool Deleted() const { return deleted_; }

    IUserPrompt* prompt = nullptr;
    SystemRoots roots;

protected:
    bool event(QEvent* event) override;

private:
    void OnOk();
    void SetControlsEnabled(bool enabled);

    std::unique_ptr<CQtUserPrompt> ownPrompt_;
    std::string path_;
    CardHeaderState state_;
    std::string configRoot_;
    bool deleted_ = false;
    QCheckBox* deleteData_ = nullptr;  // 17040
    QCheckBox* initialise_ = nullptr;  // 17041
    QPushButton* ok_ = nullptr;        // 17000
    QPushButton* cancel_ = nullptr;    // 2
};

} // namespace corvid
