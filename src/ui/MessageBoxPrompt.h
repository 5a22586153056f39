// Message boxes with a caption and no icon, as the program shows them: an OK-only
// message and a Yes/No question, and the "ask the user" seam of the core over them.
#pragma once

#include "tools/UserPrompt.h"

#include <QString>

class QWidget;

namespace corvid {

// An OK-only message box under `caption`.
void ShowMessage(QWidget* parent, const QString& caption, const QString& text);
// A Yes/No (or OK/Cancel) question; true for Yes (OK).
bool AskQuestion(QWidget* parent, const QString& caption, const QString& text, bool okCancel = false);

class CMessageBoxPrompt : public IUserPrompt {
public:
    explicit CMessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
    bool Ask(const std::string& caption, const std::string& text, bool okCancel) override;
    void Tell(const std::string& caption, const std::string& text) override;

private:
    QWidget* parent_;
};

} // namespace corvid
