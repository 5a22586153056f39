/*
 * Implements the movie command. It parses the options, checks the output place and the first
 * output file, and opens the chosen recording. It then settles the frame rate and the time section
 * before running the conversion job with a sphere renderer and, when subtitles are asked for, a
 * FreeType subtitle painter. On success it prints a one-line JSON summary of the frames, the rate,
 * the sound and the output files that exist. The exit status is 0, 1 for errors or partial
 * results, 130 for cancellation, or what UsageError returns for bad arguments.
 */
#include "cli/MovieCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ExportCommandCommon.h"
#include "jobs/FreeTypeSubtitlePainter.h"
#include "jobs/JobKinds.h"
#include "jobs/MovieConvert.h"
#include "jobs/SphereFrameRenderer.h"
#include "playback/SphereRenderer.h"

namespace corvid::cli {

namespace {

int Usage() { return UsageError("movie"); }

// Takes a comma-separated list. Empty items are skipped, so an empty text selects nothing and
// date,,speed is accepted. Any other word makes it return false, possibly after earlier items have
// already set their flags.
bool ParseSubtitles(const std::string& text, SubtitleChoice& out) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == "date") out.dateTime = true;
        else if (item == "speed") out.speed = true;
        else if (item == "position") out.position = true;
        else if (item == "acceleration") out.acceleration = true;
        else if (!item.empty()) return false;
    }
    return true;
}

} // namespace

int RunMovie(const std::vector<std::string>& args) {
    std::string source, list, from, to, rate, subtitles, out, name;
    unsigned long index = 0, split = 0;
    bool haveIndex = false, overwrite = false;
    // An option that takes a value needs a following argument; otherwise it falls through to the
    // last branch and is a usage error, as is a second source.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool v = i + 1 < args.size();
        if (a == "--list" && v) list = args[++i];
        else if (a == "--index" && v) { if (!ParseUnsigned(args[++i], index)) return Usage(); haveIndex = true; }
        else if (a == "--from" && v) from = args[++i];
        else if (a == "--to" && v) to = args[++i];
        else if (a == "--rate" && v) rate = args[++i];
        else if (a == "--subtitles" && v) subtitles = args[++i];
        else if (a == "--out" && v) out = args[++i];
        else if (a == "--name" && v) name = args[++i];
        else if (a == "--split-size" && v) { if (!ParseUnsigned(args[++i], split) || split == 0) return Usage(); }
        else if (a == "--overwrite") overwrite = true;
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return Usage();
    }
    const uint8_t kind = ListKind(list);
    // The list must be continuous or event; index, out and name are required; and --from and --to
    // must be given together.
    if (source.empty() || (kind != kKindContinuous && kind != kKindEvent) || !haveIndex || out.empty() ||
        name.empty() || from.empty() != to.empty())
        return Usage();
    MovieSettings settings;
    if (!ParseSubtitles(subtitles, settings.subtitles)) return Usage();

    if (!CheckExportTarget(out, name, 16)) return 1;
    // Only the first numbered output file is checked for a clash, and an existing directory of
    // that name does not count.
    const std::string first = CMovieOutput::FilePath(out + "/" + name, 1);
    struct stat st {};
    if (!overwrite && ::stat(first.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, Tr("動画変換: %s: 同じ名前のファイルが存在します。(--overwrite で上書きします)\n"), first.c_str());
        return 1;
    }

    CViewerSession session;
    if (!OpenExportRecording(session, source, kind, index)) return 1;
    const RecordingParams& p = session.params;

    // The first choice is the default. --rate matches a choice by its label or by its value in
    // decimal, and the last match wins.
    const std::vector<RateChoice> choices = FrameRateChoices(p.framesPerSecond, p.secondsPerStep);
    if (choices.empty()) {
        std::fprintf(stderr, Tr("corvid: %s: the recording offers no frame rate\n"), source.c_str());
        return 1;
    }
    const RateChoice* chosen = &choices.front();
    if (!rate.empty()) {
        chosen = nullptr;
        for (const RateChoice& c : choices)
            if (c.label == rate || std::to_string(c.value) == rate) chosen = &c;
        if (!chosen) {
            std::fprintf(stderr, Tr("corvid: %s: rate %s is not offered; choose one of:"), source.c_str(), rate.c_str());
            for (const RateChoice& c : choices) std::fprintf(stderr, " \"%s\"", c.label.c_str());
            std::fprintf(stderr, "\n");
            return 1;
        }
    }
    settings.rateValue = chosen->value;

    // The section: the dialog's defaults are the first and the last frame's times.
    session.InfoTextForExport(0);
    // The first frame's time and fix must be copied now, since InfoForLastFrame overwrites
    // session.frame.
    const TimeValue firstTime = session.frame.time;
    const bool firstFix = session.frame.gpsValid != 0;
    session.InfoForLastFrame();
    const TimeValue lastTime = session.frame.time;
    const bool lastFix = session.frame.gpsValid != 0;
    if (from.empty()) {
        settings.start = firstTime;
        settings.end = lastTime;
        // A first time later than the last is accepted only when the first frame had no GPS fix
        // and the last did; the whole recording is then converted. Otherwise the command fails,
        // because no section can be chosen.
        if (firstTime > lastTime) {
            if (!firstFix && lastFix) {
                settings.wholeRecording = true;
            } else {
                std::fprintf(stderr, "動画変換: the recording's clock runs backwards; no section can be chosen\n");
                return 1;
            }
        } else if (firstTime == lastTime) {
            settings.wholeRecording = true; // one-frame recordings: the first picture alone
        }
    } else {
        // Explicit times must both parse, and the end must be later than the start.
        settings.start = ParseLocalTime(from);
        settings.end = ParseLocalTime(to);
        if (settings.start == kNullTime || settings.end == kNullTime) return Usage();
        if (settings.start >= settings.end) {
            std::fprintf(stderr, Tr("動画変換: %s\n"), Tr("変換区間の終了時間は\n開始時間より大きくしてください。"));
            return 1;
        }
    }
    settings.folder = out;
    settings.fileName = name;
    if (split) settings.limits.splitSize = split;

    // The renderer, and for subtitles a painter with a usable font, must exist before the job is
    // built.
    CSphereRenderer renderer;
    if (!CreateExportRenderer(renderer, p)) return 1;
    CSphereFrameRenderer frames(renderer);
    std::unique_ptr<CFreeTypeSubtitlePainter> painter;
    if (settings.subtitles.Any()) {
        painter = std::make_unique<CFreeTypeSubtitlePainter>();
        if (!painter->Ready()) {
            std::fprintf(stderr, Tr("corvid: no font for the subtitles\n"));
            return 1;
        }
    }
    StderrPrompt prompt;
    CMovieConvertJob job(session, frames, painter.get(), &prompt, settings);
    const int modal = RunExportJob(job, kJobMovieConvert);
    // A modal result of 2 or a job result of 2 means cancellation and gives 130; a job result
    // above 2 is reported and gives 1.
    if (modal == 2 || job.result >= 2) {
        if (job.result != 2) std::fprintf(stderr, "corvid: the movie conversion ended with %d\n", int(job.result));
        return job.result == 2 || modal == 2 ? 130 : 1;
    }
    // Only files that are there are reported: a failed write removes every file of
    // the run (and has said why), so it is not taken for unreadable frames.
    std::vector<std::string> existing;
    for (const std::string& f : job.files)
        if (::access(f.c_str(), F_OK) == 0) existing.push_back(f);
    // A result of 1 with surviving files is a partial conversion: the summary is still printed,
    // but the exit status is 1.
    if (job.result != 0 && existing.empty()) return 1;
    if (job.result != 0) std::fprintf(stderr, "corvid: some frames could not be read (result 1)\n");
    // startFrame and endFrame are the job's frame range, and rate is the value of the chosen
    // choice.
    std::printf("{\"startFrame\": %u, \"endFrame\": %u, \"rate\": %u, \"pictures\": %u, \"soundChunks\": %u, "
                "\"soundBytes\": %llu, \"files\": [",
                job.startFrame, job.endFrame, unsigned(settings.rateValue), job.picturesWritten,
                job.soundChunksWritten, static_cast<unsigned long long>(job.soundBytesWritten));
    for (size_t i = 0; i < existing.size(); ++i)
        std::printf("%s\"%s\"", i ? ", " : "", existing[i].c_str());
    std::printf("]}\n");
    return job.result == 0 ? 0 : 1;
}

} // namespace corvid::cli
