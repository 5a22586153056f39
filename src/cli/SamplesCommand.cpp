/*
 * Runs the samples subcommand. It parses the arguments, builds the source's recording lists, loads
 * one recording's per-frame samples, and writes them as CSV or as a GPX track to standard output
 * or to a file. All arguments are checked before the source is opened, so bad arguments give the
 * usage error without reading anything. After that, the source read, the index range and the
 * recording load are checked in that order, and each failure prints one message and returns 1.
 */
#include "cli/SamplesCommand.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cli/CommandHelp.h"
#include "cli/Messages.h"
#include "cli/SampleFormats.h"
#include "playback/ListName.h"
#include "playback/ViewerSession.h"

namespace corvid::cli {

namespace {

int Usage() { return UsageError("samples"); }

// Accepts only decimal text that strtoul reads to its end, up to 0xFFFF, so the value fits the
// uint16_t index that Load takes. A leading '-' is refused before strtoul, which would otherwise
// accept a sign. Example: "12" gives 12 and true; "12x" and "70000" give false.
bool ParseIndex(const std::string& text, unsigned long& out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 10);
    return end && *end == 0 && out <= 0xFFFF;
}

} // namespace

int RunSamples(const std::vector<std::string>& args) {
    std::string source, list, outPath;
    unsigned long index = 0;
    bool haveIndex = false, csv = false, gpx = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that takes a value matches only when another argument follows it. Otherwise it
        // falls through to the last branch, which is a usage error.
        const bool hasValue = i + 1 < args.size();
        if (a == "--csv") {
            csv = true;
        } else if (a == "--gpx") {
            gpx = true;
        } else if (a == "--list" && hasValue) {
            list = args[++i];
        } else if (a == "--index" && hasValue) {
            if (!ParseIndex(args[++i], index)) return Usage();
            haveIndex = true;
        } else if (a == "--out" && hasValue) {
            outPath = args[++i];
        } else if (!a.empty() && a[0] != '-' && source.empty()) {
            source = a;
        } else {
            return Usage();
        }
    }
    const uint8_t kind = KindOfListName(list);
    // Giving both --csv and --gpx is refused. Giving neither produces CSV, because the text is GPX
    // only when gpx is set.
    if (source.empty() || kind == kKindNone || !haveIndex || (csv && gpx)) return Usage();

    CViewerSession session;
    PickSource(session.source, source);
    const uint8_t r = session.BuildLists(AnalyseControl{});
    if (r != 0) {
        std::fprintf(stderr, Tr("corvid: %s: the source could not be read (result %d)\n"), source.c_str(), r);
        return 1;
    }
    if (index >= session.source.Count(kind)) {
        std::fprintf(stderr, Tr("corvid: %s: no recording %lu in the %s list\n"), source.c_str(), index, list.c_str());
        return 1;
    }
    CRecordingSamples samples;
    if (!samples.Load(session, kind, uint16_t(index))) {
        std::fprintf(stderr, Tr("corvid: %s: the recording could not be opened\n"), source.c_str());
        return 1;
    }
    // The track name is the list name, the 1-based index and the row's time text, so --index 2 in
    // the event list names the track "event 3 " followed by that time.
    const std::string name = list + " " + std::to_string(index + 1) + " " + session.Rows(kind).rows[index].time;
    const std::string text = gpx ? SamplesGpx(samples, name) : SamplesCsv(samples);
    // With no --out, or with "-", the text goes to stdout, and the exit code reports whether the
    // flush succeeded.
    if (outPath.empty() || outPath == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    // The stream is closed before its state is tested, so a failure while flushing the last bytes
    // is also reported as "cannot write".
    out.close();
    if (!out) {
        std::fprintf(stderr, Tr("corvid: %s: cannot write\n"), outPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace corvid::cli
