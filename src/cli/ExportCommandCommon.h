// What the export commands (movie, kml) share: opening one recording of a source,
// the file-name checks of the export dialogs, and running a job with progress on a
// terminal and Ctrl-C as its cancel button.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "jobs/Job.h"
#include "jobs/StillPlan.h"
#include "tools/UserPrompt.h"
#include "playback/ViewerSession.h"
#include "record/TimeValue.h"

namespace corvid {
class CSphereRenderer;
}

namespace corvid::cli {

// The export jobs' questions, answered "no" (a command line has no dialog to answer them);
// their notices go to stderr.
class StderrPrompt : public IUserPrompt {
public:
    bool Ask(const std::string&, const std::string&, bool) override { return false; }
    void Tell(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
};

// "continuous" / "event" / "history" → RecordingKind (0 for anything else).
uint8_t ListKind(const std::string& list);

// Analyses the source and opens entry `index` of the list; false with a message on stderr.
bool OpenExportRecording(CViewerSession& session, const std::string& source, uint8_t kind, unsigned long index);

// "YYYY-MM-DD HH:MM:SS" or "YYYY/MM/DD HH:MM:SS", local time; the null time when malformed.
TimeValue ParseLocalTime(const std::string& text);

// The dialogs' checks of folder and name; false with the dialog's message on stderr.
// `pathLengthExtra` is what the dialog adds to folder + "/" + name before comparing with 254.
bool CheckExportTarget(const std::string& folder, const std::string& name, size_t pathLengthExtra);

// Runs the job as `kind` under a window-less runner; returns the modal result
// (1 done, 2 cancelled, else the failure code).
int RunExportJob(IJob& job, uint8_t kind);

bool ParseUnsigned(const std::string& text, unsigned long& out);

// A JSON string literal of the text (quotes, backslashes and control characters escaped).
std::string JsonText(const std::string& s);

// Frame `frame` lies in the open recording; false with a message on stderr.
bool FrameInRecording(const RecordingParams& params, unsigned long frame);

// The renderer's headless context for the recording's pictures; false with a message on stderr.
bool CreateExportRenderer(CSphereRenderer& renderer, const RecordingParams& params);

// The rate item named `rate` ("10コマ/秒"), or the first when `rate` is empty; null
// with the offered items on stderr when the recording does not offer it.
const StillRateItem* PickRateItem(const std::vector<StillRateItem>& items, const std::string& rate,
                                  const std::string& source);

} // namespace corvid::cli
