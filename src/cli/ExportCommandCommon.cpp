/*
 * Helpers shared by the export commands. OpenExportRecording picks the source, builds its lists
 * and loads one recording, reporting each failure on stderr. The other helpers check frame numbers
 * and the export target, parse unsigned numbers and local times, choose a rate item, quote strings
 * for JSON and start the renderer. RunExportJob runs a job with progress and with cancellation on
 * SIGINT or SIGTERM.
 */
#include "cli/ExportCommandCommon.h"

#include "playback/ListName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/Messages.h"
#include "cli/ProgressPrinter.h"
#include "jobs/ExportTarget.h"
#include "jobs/JobRunner.h"
#include "playback/SphereRenderer.h"

namespace corvid::cli {

namespace {

std::atomic<bool> gExportInterrupted{false};
// One flag serves both SIGINT and SIGTERM, since RunExportJob installs this handler for both.
extern "C" void OnExportInterrupt(int) { gExportInterrupted.store(true); }

} // namespace

namespace {

// Any kind other than continuous or event is named "history".
const char* KindListName(uint8_t kind) {
    return kind == kKindContinuous ? "continuous" : kind == kKindEvent ? "event" : "history";
}

} // namespace

uint8_t ListKind(const std::string& list) {
    return KindOfListName(list);
}

bool ParseUnsigned(const std::string& text, unsigned long& out) {
    // A leading '-' is refused because strtoul would accept a negative number and wrap it. An
    // empty string is refused because it has no digits.
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 10);
    // The whole text must be digits: "12x" stops at 'x' and fails.
    return end && *end == 0;
}

bool OpenExportRecording(CViewerSession& session, const std::string& source, uint8_t kind, unsigned long index) {
    PickSource(session.source, source);
    const uint8_t r = session.BuildLists(AnalyseControl{});
    if (r != 0) {
        std::fprintf(stderr, Tr("corvid: %s: the source could not be read (result %d)\n"), source.c_str(), r);
        return false;
    }
    // The index counts from zero, so index == Count is already out of range.
    if (index >= session.source.Count(kind)) {
        std::fprintf(stderr, Tr("corvid: %s: no recording %lu in the %s list\n"), source.c_str(), index, KindListName(kind));
        return false;
    }
    session.currentKind = kind;
    // The narrowing to uint16_t happens only after the index has been checked against the list's
    // count.
    session.currentIndex = uint16_t(index);
    const bool loaded = kind == kKindHistory ? session.LoadHistory() : session.LoadRecording();
    // A recording that loads but has no frames is treated as one that could not be opened.
    if (!loaded || session.params.frameCount == 0) {
        std::fprintf(stderr, Tr("corvid: %s: the recording could not be opened\n"), source.c_str());
        return false;
    }
    return true;
}

bool FrameInRecording(const RecordingParams& params, unsigned long frame) {
    // Frames count from zero: with 100 frames, 99 is the last valid one.
    if (frame < params.frameCount) return true;
    std::fprintf(stderr, "corvid: the recording has %u frames\n", params.frameCount);
    return false;
}

bool CreateExportRenderer(CSphereRenderer& renderer, const RecordingParams& params) {
    if (renderer.Create(int(params.pictureWidth), int(params.pictureHeight))) return true;
    std::fprintf(stderr, Tr("corvid: no OpenGL for the renderer: %s\n"), renderer.Error().c_str());
    return false;
}

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        // Only the quote, the backslash and control bytes below 0x20 are escaped. Bytes of 0x80
        // and above pass through, so UTF-8 text stays as it is.
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += char(c);
    }
    return out + "\"";
}

const StillRateItem* PickRateItem(const std::vector<StillRateItem>& items, const std::string& rate,
                                  const std::string& source) {
    if (items.empty()) {
        std::fprintf(stderr, "corvid: the recording offers no rate\n");
        return nullptr;
    }
    // With no --rate, the first item is used. Otherwise the label must match exactly; there is no
    // numeric match here.
    if (rate.empty()) return &items.front();
    for (const StillRateItem& item : items)
        if (item.label == rate) return &item;
    std::fprintf(stderr, Tr("corvid: %s: rate %s is not offered; choose one of:"), source.c_str(), rate.c_str());
    for (const StillRateItem& item : items) std::fprintf(stderr, " \"%s\"", item.label.c_str());
    std::fprintf(stderr, "\n");
    return nullptr;
}

TimeValue ParseLocalTime(const std::string& text) {
    int y, mo, d, h, mi, s;
    char a, b, c;
    // This expects "YYYY-MM-DD HH:MM:SS"; %c reads whichever separator is there, so it can be
    // checked next.
    if (std::sscanf(text.c_str(), "%d%c%d%c%d %d:%d:%d", &y, &a, &mo, &b, &d, &h, &mi, &s) != 8) return kNullTime;
    (void)c;
    // Both separators must be '-', or both '/'. Mixed separators give kNullTime.
    if (!((a == '-' && b == '-') || (a == '/' && b == '/'))) return kNullTime;
    return MakeValidTime(y, mo, d, h, mi, s);
}

bool CheckExportTarget(const std::string& folder, const std::string& name, size_t extra) {
    const std::string problem = ExportTargetProblem(folder, name, extra);
    if (problem.empty()) return true;
    // Name what the message is about: the folder, the path or the name.
    const std::string subject = problem == kExportNameTooLong    ? folder + "/" + name
                                : problem == kExportBadCharacter ? name
                                                                 : folder;
    // The subject is empty only when the problem concerns the folder and the folder string itself
    // is empty.
    if (subject.empty()) std::fprintf(stderr, Tr("エラー: %s\n"), Tr(problem).c_str());
    else std::fprintf(stderr, Tr("エラー: %s: %s\n"), subject.c_str(), Tr(problem).c_str());
    return false;
}

int RunExportJob(IJob& job, uint8_t kind) {
    JobRunner runner;
    // The job is always set up as reading from a card (fromCard true), whatever the source is.
    runner.Setup(job, kind, true);
    ProgressPrinter printer(runner.View().message);
    const bool terminal = ::isatty(2) == 1;
    struct sigaction sa {}, old {};
    sa.sa_handler = OnExportInterrupt;
    sigemptyset(&sa.sa_mask);
    gExportInterrupted.store(false);
    ::sigaction(SIGINT, &sa, &old);
    ::sigaction(SIGTERM, &sa, nullptr);
    const int result = runner.RunModal(terminal ? &printer : nullptr, &gExportInterrupted);
    runner.Join(); // the job removes its files before it ends
    ::sigaction(SIGINT, &old, nullptr);
    // SIGTERM goes back to its default action after the job, not to any handler it had before.
    std::signal(SIGTERM, SIG_DFL);
    printer.End();
    return result;
}

} // namespace corvid::cli
