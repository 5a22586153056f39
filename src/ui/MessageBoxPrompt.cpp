/*
 * Message boxes without icons: an OK-only message, and a question that offers Yes/No with Japanese
 * labels or OK/Cancel. Each runs modally over the given parent. CMessageBoxPrompt converts the
 * core's std::string caption and text and hands them to these two functions.
 */
#include "ui/MessageBoxPrompt.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace corvid {

void ShowMessage(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool AskQuestion(QWidget* parent, const QString& caption, const QString& text, bool okCancel)
{
    // okCancel chooses OK/Cancel; otherwise the box offers Yes/No.
    const QMessageBox::StandardButtons buttons =
        okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No);
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
    if (!okCancel) {
        // Both Yes/No labels get Japanese text with their Y and N mnemonics.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    } else {
        // Only Cancel is relabelled; OK keeps Qt's text.
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    }
    const int answer = box.exec();
    // Any other result, such as No, Cancel or closing the box, gives false.
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

bool CMessageBoxPrompt::Ask(const std::string& caption, const std::string& text, bool okCancel)
{
    return AskQuestion(parent_, QString::fromStdString(caption), QString::fromStdString(text), okCancel);
}

void CMessageBoxPrompt::Tell(const std::string& caption, const std::string& text)
{
    ShowMessage(parent_, QString::fromStdString(caption), QString::fromStdString(text));
}

} // namespace corvid
