// The card tools' questions and messages as real message boxes over a parent window.
#pragma once

#include "tools/UserPrompt.h"

class QWidget;

namespace corvid {

class CQtUserPrompt : public IUserPrompt {
public:
    explicit CQtUserPrompt(QWidget* parent = nullptr) : parent_(parent) {}

    bool Ask(const std::string& caption, const std::string& text, bool okCancel) override;
    PromptAnswer AskButtons(const std::string& caption, const std::string& text, PromptButtons buttons) override;
    void Tell(const std::string& caption, const std::string& text) override;

private:
    QWidget* parent_;
};

} // namespace corvid
