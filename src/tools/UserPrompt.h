// The "ask the user" seam of the card tools. Dialogs implement it with message
// boxes, the command-line tool with terminal questions, and tests with scripted
// answers, so that every branch of the tools' logic can be driven without a window.
#pragma once

#include <string>

namespace corvid {

// Which buttons a question offers.
enum class PromptButtons : uint8_t {
    OkCancel = 0,
    YesNo = 1,
    YesNoCancel = 2,
};

// The answer to a question.
enum class PromptAnswer : uint8_t {
    Ok = 1,     // also "Yes"
    Cancel = 2, // also the closed box
    Yes = 6,
    No = 7,
};

struct IUserPrompt {
    virtual ~IUserPrompt() = default;

    // Asks a question with OK/Cancel (okCancel = true) or Yes/No buttons; true for
    // OK or Yes.
    virtual bool Ask(const std::string& caption, const std::string& text, bool okCancel) = 0;

    // Asks a question with the given buttons. The default maps OkCancel and YesNo
    // onto Ask; YesNoCancel must be answered by the implementation (the default
    // answers Cancel, which never lets a caller go on unasked).
    virtual PromptAnswer AskButtons(const std::string& caption, const std::string& text, PromptButtons buttons) {
        switch (buttons) {
        case PromptButtons::OkCancel: return Ask(caption, text, true) ? PromptAnswer::Ok : PromptAnswer::Cancel;
        case PromptButtons::YesNo: return Ask(caption, text, false) ? PromptAnswer::Yes : PromptAnswer::No;
        default: return PromptAnswer::Cancel;
        }
    }

    // Shows a message with an OK button only.
    virtual void Tell(const std::string& caption, const std::string& text) = 0;
};

} // namespace corvid
