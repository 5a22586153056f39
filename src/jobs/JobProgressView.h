// What the progress window shows: caption, message line, bar, step line and the
// completion text. The strings persist across several runs of the same window (the
// full format runs kinds 9, 10 and 11 on one window), so the view lives as long as it.
#pragma once

#include "jobs/JobKinds.h"

#include <cstdint>
#include <string>

namespace corvid {

struct JobProgressView {
    std::string title;    // window caption as set up, and caption of the completion box
    std::string caption;  // the caption shown now
    std::string message;  // the line above the bar
    std::string doneText; // body of the completion box
    std::string stepText; // the line below the bar
    uint16_t stepCount = 0;
    bool stepLineEnabled = true;
    bool barVisible = true;
    int position = 0; // 0..100
};

// A set-up's texts: title, message (by whether a card or a backup folder is read)
// and completion text of the kind; texts the kind leaves alone stay as they are.
void SetupTexts(JobProgressView& view, const JobKindInfo& info, bool fromCard);

// What the window does to its view when a run starts.
void ApplyStartRules(JobProgressView& view, uint8_t kind);

// "ステップ number/count".
std::string StepText(unsigned number, unsigned count);

} // namespace corvid
