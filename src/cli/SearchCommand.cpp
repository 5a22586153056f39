/*
 * Runs the search subcommand. It reads a history recording's samples, runs the history search job
 * over them with a speed threshold and per-axis acceleration thresholds, and prints the hits as a
 * table or as JSON. The thresholds are read from the argument text the same way the window reads
 * its edits. The recording is opened with the shared export helpers, and the job runs under
 * RunExportJob. The result value is 0 when the search finished, 1 when it hit the cap, and 2 when
 * it was cancelled.
 */
#include "cli/SearchCommand.h"

#include "jobs/SearchThresholds.h"
#include "cli/CommandHelp.h"
#include "cli/ExportCommandCommon.h"
#include "cli/Messages.h"
#include "jobs/HistorySearchSamples.h"
#include "jobs/JobKinds.h"
#include "record/TimeText.h"

#include <cstdio>
#include <cstdlib>

namespace corvid::cli {

namespace {

int Usage() { return UsageError("search"); }

// Accepts any non-negative number that strtod reads in full; "" and "-1" fail, "1.5" passes. The
// parsed value is only checked here: the threshold that is stored is read again from the same text
// by ReadSpeed or ReadThreshold.
bool ParseValue(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == 0 && out >= 0;
}

} // namespace

int RunSearch(const std::vector<std::string>& args)
{
    std::string source;
    unsigned long index = 0;
    bool haveIndex = false, json = false;
    bool bySpeed = false, axis[3] = {false, false, false};
    int speed = 0, thresholds[3] = {0, 0, 0};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool v = i + 1 < args.size();
        double value = 0;
        if (a == "--index" && v) {
            if (!ParseUnsigned(args[++i], index)) return Usage();
            haveIndex = true;
        } else if (a == "--speed" && v) {
            if (!ParseValue(args[++i], value)) return Usage();
            bySpeed = true;
            speed = ReadSpeed(args[i]);
        } else if ((a == "--accel-x" || a == "--accel-y" || a == "--accel-z") && v) {
            if (!ParseValue(args[++i], value)) return Usage();
            // The option's last letter picks the axis: 'x', 'y' and 'z' give 0, 1 and 2.
            const int k = a.back() - 'x';
            axis[k] = true;
            // Read as the window reads its edits: above 9.99 G is cut to 9.99.
            thresholds[k] = ReadThreshold(args[i]).position;
        } else if (a == "--json") {
            json = true;
        } else if (!a.empty() && a[0] != '-' && source.empty()) {
            source = a;
        } else {
            return Usage();
        }
    }
    const bool byAcceleration = axis[0] || axis[1] || axis[2];
    // At least one criterion is required, either a speed or one or more acceleration axes.
    if (source.empty() || !haveIndex || (!bySpeed && !byAcceleration)) return Usage();

    CViewerSession session;
    // Only the history list kind is searched, so no --list option is accepted.
    if (!OpenExportRecording(session, source, kKindHistory, index)) return 1;
    const HistorySampleArrays samples = SamplesOfHistory(session.history);
    CHistorySearchJob job(samples.View(), SearchCriteria(bySpeed, byAcceleration, axis[0], axis[1], axis[2], speed,
                                                         thresholds[0], thresholds[1], thresholds[2]));
    const int modal = RunExportJob(job, kJobHistorySearch);
    // Cancellation outranks the cap. A modal result of 2, or a cancelled job, gives 2; a capped
    // search gives 1; anything else gives 0.
    const int result = modal == 2 || job.result == kCancelled ? 2 : job.result == kSearchCapped ? 1 : 0;
    if (result == 1)
        std::fprintf(stderr, "%s: %s\n", kHistorySearchCaption, kHistorySearchCapText);
    if (json) {
        std::printf("{\"result\": %d, \"hits\": [", result);
        // Hit numbers start at 1, while frame is the index into samples.times. For example, a
        // first hit at frame 40 prints no 1 and frame 40.
        for (size_t k = 0; k < job.hits.size(); ++k) {
            const uint32_t f = job.hits[k];
            std::printf("%s{\"no\": %zu, \"frame\": %u, \"time\": \"%s\"}", k ? ", " : "", k + 1, f,
                        FormatTime(samples.times[f], TimeForm::Slash).c_str());
        }
        std::printf("]}\n");
    } else {
        std::printf("%-6s %-8s %s\n", "No.", "frame", Tr("日付　時刻"));
        for (size_t k = 0; k < job.hits.size(); ++k)
            std::printf("%-6zu %-8u %s\n", k + 1, job.hits[k],
                        FormatTime(samples.times[job.hits[k]], TimeForm::Slash).c_str());
    }
    // A cancelled search exits with 130. A capped search still exits with 0, after its note has
    // been printed on stderr.
    return result == 2 ? 130 : 0;
}

} // namespace corvid::cli
