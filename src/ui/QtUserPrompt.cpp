/*
 * Implements the prompt interface with modal QMessageBoxes over the given parent window. Ask
 * reduces a two-button question to true or false. AskButtons chooses the buttons, the default and
 * the Escape button, runs the box and maps the pressed button back to a PromptAnswer. Tell shows a
 * single OK button.
 */
#include "ui/QtUserPrompt.h"

#include <QMessageBox>

namespace corvid {

namespace {

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

bool CQtUserPrompt::Ask(const std::string& caption, const std::string& text, bool okCancel)
{
    const PromptAnswer a = AskButtons(caption, text, okCancel ? PromptButtons::OkCancel : PromptButtons::YesNo);
    // Only Ok or Yes count as true; No, Cancel and Escape give false.
    return a == PromptAnswer::Ok || a == PromptAnswer::Yes;
}

PromptAnswer CQtUserPrompt::AskButtons(const std::string& caption, const std::string& text, PromptButtons buttons)
{
    QMessageBox::StandardButtons set;
    QMessageBox::StandardButton focus;
    switch (buttons) {
    case PromptButtons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        focus = QMessageBox::Ok;
        break;
    case PromptButtons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        focus = QMessageBox::Yes;
        break;
    // Any other value gets three buttons, with Yes as the default.
    default:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        focus = QMessageBox::Yes;
        break;
    }
    QMessageBox box(QMessageBox::Question, Text(caption), Text(text), set, parent_);
    box.setDefaultButton(focus);
    // For example, Escape on a three-button box answers Cancel, and on a Yes/No box answers No.
    box.setEscapeButton(buttons == PromptButtons::YesNo ? QMessageBox::No : QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    // Every result other than Ok, Yes or No, Cancel included, is reported as Cancel.
    default:
        return PromptAnswer::Cancel;
    }
}

void CQtUserPrompt::Tell(const std::string& caption, const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, Text(caption), Text(text), QMessageBox::Ok, parent_);
    box.exec();
}

} // namespace corvid
