/*
 * Implements the print command. It parses the options, opens the chosen recording and plans either
 * the single frame given by --from or a series of frames over --seconds at a chosen rate. A print
 * job run inside an offscreen GUI context then writes the pages to a PDF. On success it prints a
 * JSON summary; on failure or cancellation it removes the PDF.
 */
#include "cli/PrintCommand.h"

#include <unistd.h>

#include <cstdio>

#include "cli/CommandHelp.h"
#include "cli/ExportCommandCommon.h"
#include "cli/Messages.h"
#include "jobs/JobKinds.h"
#include "jobs/PrintJob.h"
#include "jobs/PrintPages.h"
#include "jobs/SphereFrameRenderer.h"
#include "jobs/StillPlan.h"
#include "playback/SphereRenderer.h"
#include "print/PdfReport.h"

namespace corvid::cli {

namespace {

int Usage() { return UsageError("print"); }

} // namespace

int RunPrint(const std::vector<std::string>& args) {
    std::string source, list, pdf, rate, secondsText;
    unsigned long index = 0, frame = 0, perPage = 1;
    bool haveIndex = false, haveFrom = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool v = i + 1 < args.size();
        if (a == "--list" && v) list = args[++i];
        else if (a == "--index" && v) { if (!ParseUnsigned(args[++i], index)) return Usage(); haveIndex = true; }
        else if (a == "--from" && v) { if (!ParseUnsigned(args[++i], frame)) return Usage(); haveFrom = true; }
        else if (a == "--seconds" && v) secondsText = args[++i];
        else if (a == "--rate" && v) rate = args[++i];
        else if (a == "--per-page" && v) { if (!ParseUnsigned(args[++i], perPage)) return Usage(); }
        else if (a == "--pdf" && v) pdf = args[++i];
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return Usage();
    }
    const uint8_t kind = ListKind(list);
    // --per-page must be 1 or 4, and --rate is allowed only together with --seconds.
    if (source.empty() || (kind != kKindContinuous && kind != kKindEvent) || !haveIndex || !haveFrom ||
        pdf.empty() || (perPage != 1 && perPage != 4) || (!rate.empty() && secondsText.empty()))
        return Usage();
    unsigned long seconds = 0;
    // Seconds, when given, must be a whole number from 1 to 0x7FFFFFFE. A bad value gets the
    // recorder's invalid-number message and exit status 1 rather than the usage.
    if (!secondsText.empty() && (!ParseUnsigned(secondsText, seconds) || seconds == 0 || seconds > 0x7FFFFFFEul)) {
        std::fprintf(stderr, Tr("エラー: %s\n"), Tr("有効な数値を入力してください。"));
        return 1;
    }

    CViewerSession session;
    if (!OpenExportRecording(session, source, kind, index)) return 1;
    const RecordingParams& p = session.params;
    if (!FrameInRecording(p, frame)) return 1;
    // Without --seconds the frame alone ("表示中の静止画"), else the series
    // ("コマ数指定") at the chosen rate.
    PrintSeries series = PrintShownFrame(uint32_t(frame));
    // The series starts at the given frame and is planned from the recording's frame rate, step
    // and frame count, together with the chosen rate value.
    if (seconds > 0) {
        const std::vector<StillRateItem> items = StillRateItems(p.framesPerSecond, p.secondsPerStep);
        const StillRateItem* chosen = PickRateItem(items, rate, source);
        if (!chosen) return 1;
        series = PlanPrintSeries(p.framesPerSecond, p.secondsPerStep, p.frameCount, uint32_t(frame),
                                 uint32_t(seconds), chosen->value);
    }

    CSphereRenderer renderer;
    if (!CreateExportRenderer(renderer, p)) return 1;
    CSphereFrameRenderer frames(renderer);
    const uint8_t layout = perPage == 4 ? kPrintFourUp : kPrintOneUp;
    // The lambda's result is the command's exit status: 130 for cancellation, 1 for any other
    // unfinished job, and 0 after the summary.
    return RunWithOffscreenGui([&] {
        CPrintPages pages(session, frames, series);
        const std::unique_ptr<IPrintDevice> device = MakePdfPrintDevice(pdf);
        StderrPrompt prompt;
        CPrintJob job(pages, *device, layout, &prompt);
        const int modal = RunExportJob(job, kJobPrint);
        if (modal == 2 || job.result != kDone) {
            // A report cut short is no report: nothing of it stays.
            ::unlink(pdf.c_str());
            return modal == 2 || job.result == kCancelled ? 130 : 1;
        }
        // pages is the page count for the chosen layout; from and step come from the planned
        // series.
        std::printf("{\"file\": %s, \"pages\": %u, \"pictures\": %u, \"from\": %u, \"step\": %u}\n",
                    JsonText(pdf).c_str(), pages.PageCount(layout), series.count, series.first, series.step);
        return 0;
    });
}

} // namespace corvid::cli
