// The card password dialog: a prompt, a hidden entry and OK / キャンセル. It only
// collects the text; the caller verifies it against the stored codes.
#pragma once

#include "tools/CardPasswordCheck.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace corvid {

class CPasswdDLG : public QDialog {
    Q_OBJECT
public:
    explicit CPasswdDLG(QWidget* parent = nullptr);

    // The prompt ("SDカードのパスワードを入力してください。" unless set).
    void SetPrompt(const QString& prompt);
    QString Prompt() const;
    // The window to end with 0x902 as well when the card goes away (none by default).
    void SetOpener(QDialog* opener) { opener_ = opener; }

    StoredPasswordCodes codes;

    // 1 OK, 2 cancel (also when the card goes away).
    int DoModal();
    std::string EnteredText() const;
    // Whether the entered text is the password of stored code 1.
    bool Verify() const { return VerifyPassword(EnteredText(), codes.copy1); }

protected:
    bool event(QEvent* event) override;

private:
    QLabel* prompt_;   // 18100
    QLineEdit* entry_; // 18010
    QDialog* opener_ = nullptr;
};

} // namespace corvid
