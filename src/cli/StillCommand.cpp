/*
 * Runs the still subcommand. It checks the arguments with the still dialog's start checks, opens a
 * continuous or event recording, picks a rate when a series is wanted, and runs the still convert
 * job through a headless sphere renderer. It then prints the step, the range and the written files
 * as JSON. Exactly one of --frame (the shown frame) and --from (the start of a series) must be
 * given.
 */
#include "cli/StillCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <cstdio>

#include "cli/ExportCommandCommon.h"
#include "jobs/JobKinds.h"
#include "jobs/SphereFrameRenderer.h"
#include "jobs/StillConvert.h"
#include "playback/SphereRenderer.h"
#include "tools/UserPrompt.h"

namespace corvid::cli {

namespace {

int Usage() { return UsageError("still"); }

} // namespace

int RunStill(const std::vector<std::string>& args) {
    std::string source, list, out, rate, secondsText;
    unsigned long index = 0, frame = 0;
    bool haveIndex = false, haveFrame = false, haveFrom = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool v = i + 1 < args.size();
        if (a == "--list" && v) list = args[++i];
        else if (a == "--index" && v) { if (!ParseUnsigned(args[++i], index)) return Usage(); haveIndex = true; }
        else if (a == "--frame" && v) { if (!ParseUnsigned(args[++i], frame)) return Usage(); haveFrame = true; }
        else if (a == "--from" && v) { if (!ParseUnsigned(args[++i], frame)) return Usage(); haveFrom = true; }
        else if (a == "--seconds" && v) secondsText = args[++i];
        else if (a == "--rate" && v) rate = args[++i];
        else if (a == "--out" && v) out = args[++i];
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return Usage();
    }
    const uint8_t kind = ListKind(list);
    // The test haveFrame == haveFrom refuses both options together and neither. --seconds is
    // required with --from and refused with --frame.
    if (source.empty() || (kind != kKindContinuous && kind != kKindEvent) || !haveIndex || out.empty() ||
        haveFrame == haveFrom || (haveFrom && secondsText.empty()) || (haveFrame && !secondsText.empty()))
        return Usage();

    StillSettings settings;
    settings.folder = out;
    // The mode follows the option given: Series for --from and Shown for --frame.
    settings.mode = haveFrom ? StillMode::Series : StillMode::Shown;
    // The dialog's start checks; the seconds field holds 1 in the shown-frame mode.
    const std::string problem = CheckStillStart(out, haveFrom ? secondsText : "1", settings.seconds);
    if (!problem.empty()) {
        // Every problem but the seconds field's is about the folder: name it.
        if (problem == "有効な数値を入力してください。") std::fprintf(stderr, Tr("エラー: %s\n"), Tr(problem).c_str());
        else std::fprintf(stderr, Tr("エラー: %s: %s\n"), out.c_str(), Tr(problem).c_str());
        return 1;
    }

    CViewerSession session;
    if (!OpenExportRecording(session, source, kind, index)) return 1;
    const RecordingParams& p = session.params;
    // The frame is checked only after the recording is open, since the limit comes from the
    // recording's params.
    if (!FrameInRecording(p, frame)) return 1;
    settings.currentFrame = uint32_t(frame);
    if (haveFrom) {
        // The rate items depend on the recording's frames per second and its seconds per step. The
        // --rate text picks one of them, and a null pick ends with 1. In Shown mode no rate is
        // chosen, and rateValue keeps its StillSettings value.
        const std::vector<StillRateItem> items = StillRateItems(p.framesPerSecond, p.secondsPerStep);
        const StillRateItem* chosen = PickRateItem(items, rate, source);
        if (!chosen) return 1;
        settings.rateValue = chosen->value;
    }

    CSphereRenderer renderer;
    // The renderer is created from the recording's params before the job starts, and failure
    // returns 1.
    if (!CreateExportRenderer(renderer, p)) return 1;
    CSphereFrameRenderer frames(renderer);
    StderrPrompt prompt;
    // The job receives the prompt by pointer; both are locals of this function, so the prompt
    // outlives the job.
    CStillConvertJob job(session, frames, &prompt, settings);
    const int modal = RunExportJob(job, kJobStillConvert);
    // A cancelled run exits with 130 and prints no JSON.
    if (modal == 2 || job.result == kCancelled) return 130;
    // The JSON is printed for finished and failed jobs alike. The exit status tells them apart: 0
    // only for kDone. File names are escaped by JsonText.
    std::printf("{\"step\": %u, \"from\": %u, \"end\": %u, \"files\": [", job.series.step, job.series.start,
                job.series.end);
    for (size_t i = 0; i < job.files.size(); ++i)
        std::printf("%s%s", i ? ", " : "", JsonText(job.files[i]).c_str());
    std::printf("]}\n");
    return job.result == kDone ? 0 : 1;
}

} // namespace corvid::cli
