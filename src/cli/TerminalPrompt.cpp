/*
 * Asks the tool's questions on a terminal. Ask maps a two-button question onto AskButtons.
 * AskButtons answers at once under assume-yes, gives the negative answer without reading when
 * stdin is not a terminal (and sets noTerminal_), and otherwise prints the question on stderr and
 * reads one line. Tell stores each message in told_ and prints it.
 */
#include "cli/TerminalPrompt.h"

#include "cli/Messages.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace corvid::cli {

namespace {

// End of input gives "", which counts as no positive answer. Trailing '\r' and spaces are
// stripped, so "yes \r" matches; leading spaces are kept.
std::string ReadAnswer() {
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

} // namespace

bool TerminalPrompt::Ask(const std::string& caption, const std::string& text, bool okCancel) {
    const PromptAnswer a = AskButtons(caption, text, okCancel ? PromptButtons::OkCancel : PromptButtons::YesNo);
    return a == PromptAnswer::Ok || a == PromptAnswer::Yes;
}

PromptAnswer TerminalPrompt::AskButtons(const std::string& caption, const std::string& text, PromptButtons buttons) {
    const bool yesNo = buttons != PromptButtons::OkCancel;
    // Under assume-yes, nothing is printed: Yes/No and Yes/No/Cancel questions get Yes, and
    // OK/Cancel gets Ok.
    if (assumeYes_) return yesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    if (!::isatty(STDIN_FILENO)) {
        noTerminal_ = true;
        // With no terminal, a Yes/No question gets No, while OK/Cancel and Yes/No/Cancel get
        // Cancel.
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
    const char* choices = buttons == PromptButtons::OkCancel ? "[ok/cancel]"
                          : buttons == PromptButtons::YesNo  ? "[yes/no]"
                                                             : "[yes/no/cancel]";
    std::fprintf(stderr, "%s\n%s\n%s ", Tr(caption).c_str(), Tr(text).c_str(), choices);
    std::fflush(stderr);
    const std::string a = ReadAnswer();
    // The words are matched exactly and with case, so "Y" is not yes. "o" and "ok" also answer yes
    // to yes/no questions.
    if (a == "y" || a == "yes" || a == "ok" || a == "o") return yesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    // On Yes/No any other reply is No. On Yes/No/Cancel only "n" or "no" is No. Every remaining
    // reply, including an empty line, is Cancel.
    if (buttons == PromptButtons::YesNo) return PromptAnswer::No;
    if (buttons == PromptButtons::YesNoCancel && (a == "n" || a == "no")) return PromptAnswer::No;
    return PromptAnswer::Cancel;
}

void TerminalPrompt::Tell(const std::string& caption, const std::string& text) {
    (void)caption;
    // The caption is ignored. The text is stored untranslated and printed translated.
    told_.push_back(text);
    std::fprintf(stderr, "%s\n", Tr(text).c_str());
}

} // namespace corvid::cli
