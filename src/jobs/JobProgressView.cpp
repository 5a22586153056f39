/*
 * Fills the progress window's view from a kind's set-up texts and from the per-run start rules.
 * The set-up texts persist, while the start rules reset the caption, bar and step line at each
 * run.
 */
#include "jobs/JobProgressView.h"

namespace corvid {

void SetupTexts(JobProgressView& view, const JobKindInfo& info, bool fromCard)
{
    // A null text leaves the field as it was, while an empty one clears it.
    if (info.title)
        view.title = info.title;
    const char* message = fromCard ? info.cardMessage : info.backupMessage;
    if (message)
        view.message = message;
    if (info.doneText)
        view.doneText = info.doneText;
}

void ApplyStartRules(JobProgressView& view, uint8_t kind)
{
    static constexpr const char* kFormatting = "フォーマット中";
    view.caption = view.title;
    view.stepLineEnabled = true;
    view.barVisible = true;
    view.position = 0;
    switch (kind) {
    case kJobFormatPrepare:
    case kJobFormatPrepareWhole:
        view.caption = kFormatting;
        view.stepText = "ステップ 1/2";
        break;
    case kJobFormatReinsert:
        view.stepLineEnabled = false;
        view.stepText = " ";
        view.message = "SDカードを一旦抜き、再度挿入してください。";
        view.barVisible = false;
        break;
    case kJobFormatWrite:
        // A full format comes here with the blank step line of the re-insert wait; a
        // quick format runs this kind alone with no step line.
        view.caption = kFormatting;
        // Relies on the text left by the previous run: kind 10 leaves " ", which becomes step 2 of
        // 2, while an empty line stays empty.
        if (!view.stepText.empty())
            view.stepText = "ステップ 2/2";
        view.message = "フォーマット中はSDカードの抜き差しをしないでください。";
        break;
    default:
        view.stepLineEnabled = false;
        view.stepText.clear();
        break;
    }
}

std::string StepText(unsigned number, unsigned count)
{
    return "ステップ " + std::to_string(number) + "/" + std::to_string(count);
}

} // namespace corvid
