// The command-line tool's "ask the user": questions go to the terminal, or are
// answered yes at once with --yes; without a terminal and without --yes every
// question is answered no, so nothing is written unasked. Messages go to stderr.
#pragma once

#include <string>
#include <vector>

#include "tools/UserPrompt.h"

namespace corvid::cli {

class TerminalPrompt : public IUserPrompt {
public:
    explicit TerminalPrompt(bool assumeYes) : assumeYes_(assumeYes) {}

    bool Ask(const std::string& caption, const std::string& text, bool okCancel) override;
    PromptAnswer AskButtons(const std::string& caption, const std::string& text, PromptButtons buttons) override;
    void Tell(const std::string& caption, const std::string& text) override;

    // A question could not be asked: no --yes and no terminal.
    bool NoTerminal() const { return noTerminal_; }
    const std::vector<std::string>& Told() const { return told_; }

private:
    bool assumeYes_;
    bool noTerminal_ = false;
    std::vector<std::string> told_;
};

// The message for a command that would write but could not ask.
inline constexpr const char* kNeedYes =
    "corvid: not written: this command changes the card; confirm with --yes (no terminal to ask on)";

} // namespace corvid::cli
