/*
 * Runs a card format from the command line. It parses the options and refuses early on the
 * write-safety rules. It then takes the model from --model or from the card itself and asks for
 * confirmation before anything is written. A CFormatter gets the terminal prompt, the disk control
 * and the progress line, and its Format call drives the jobs through a host callback that runs
 * each one modally under a JobRunner. Ctrl-C reaches the runners through an atomic flag, but only
 * while the jobs run.
 */
#include "cli/FormatCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "card/DiskControl.h"
#include "card/Formatter.h"
#include "card/WriteSafety.h"
#include "cli/ModelName.h"
#include "cli/TerminalPrompt.h"
#include "jobs/JobKinds.h"
#include "jobs/JobRunner.h"
#include "tools/InitialSettings.h"

namespace corvid::cli {
namespace {

// The SIGINT handler sets this and the runners poll it through its address; it is atomic because a
// signal handler writes it.
std::atomic<bool> gInterrupted{false};
void OnInterrupt(int) { gInterrupted = true; }

// Shows the format's progress on a terminal.
class TitleLine : public IFormatTitleTarget {
public:
    explicit TitleLine(bool show) : show_(show) {}
    void SetMainTitle(const std::string&) override {}
    void SetProgressTitle(const std::string& title) override {
        // Repeated titles are dropped, and the carriage return redraws the same terminal line
        // instead of scrolling.
        if (!show_ || title == last_) return;
        last_ = title;
        std::fprintf(stderr, "\r%s", title.c_str());
        std::fflush(stderr);
    }
    // Ends the redrawn line so that later output starts on a fresh line; nothing is printed when
    // no title was shown.
    ~TitleLine() override {
        if (show_ && !last_.empty()) std::fprintf(stderr, "\n");
    }

private:
    bool show_;
    std::string last_;
};

int Usage() { return UsageError("format"); }

} // namespace

int RunFormat(const std::vector<std::string>& args) {
    std::string target, model;
    bool quick = false, full = false, keep = false, yes = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--quick") quick = true;
        else if (a == "--full") full = true;
        else if (a == "--keep-settings") keep = true;
        else if (a == "--yes") yes = true;
        else if (a == "--model" && i + 1 < args.size()) model = args[++i];
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, Tr("corvid %s: unknown option '%s'\n"), "format", a.c_str());
            return Usage();
        } else if (target.empty()) target = a;
        else return Usage();
    }
    // Exactly one of --quick and --full is required; giving both or neither is a usage error.
    if (target.empty() || quick == full) return Usage();
    // Zero means no model was asked for; the card read below then supplies the model.
    uint32_t modelCode = 0;
    if (model == "K-21") modelCode = kModelK21;
    else if (model == "K-22") modelCode = kModelK22;
    else if (!model.empty()) {
        std::fprintf(stderr, Tr("corvid format: unknown model '%s' (K-21 or K-22)\n"), model.c_str());
        return 2;
    }

    // Refusals come before anything is read for writing.
    const WriteSafetyResult safety = CheckWriteSafety(target);
    if (!safety.Allowed()) {
        std::fprintf(stderr, "corvid format: %s: %s\n", target.c_str(), Tr(safety.message).c_str());
        return 3;
    }

    TerminalPrompt prompt(yes);
    LinuxDiskControl disk;
    TitleLine titles(::isatty(STDERR_FILENO) != 0);

    // The model: as asked, else the card's own.
    if (modelCode == 0) {
        // The probe needs a model argument only to be constructed; the real code comes from the
        // card's first header, and a card that is not kCardSupported ends with exit 2.
        CFormatter probe(target, kModelK22);
        probe.ReadCard();
        if (probe.CardState() != kCardSupported) {
            std::fprintf(stderr, "corvid format: the card has no recorder format of a known model; "
                                 "choose one with --model K-21 or --model K-22\n");
            return 2;
        }
        modelCode = probe.Records().header1.modelCode.Get();
    }

    CFormatter f(target, modelCode);
    f.prompt = &prompt;
    f.disk = &disk;
    f.titles = &titles;
    f.formatKind = quick ? kFormatQuick : kFormatFull;
    f.keepSettings = keep;
    f.ReadCard();
    // A quick format and --keep-settings both need QuickOffered; without it the command refuses
    // with 3 instead of falling back to a full format.
    if (!f.QuickOffered() && (quick || keep)) {
        std::fprintf(stderr, "corvid format: %s: the card has no recorder format of a supported model; "
                             "only a full format without --keep-settings is possible\n", target.c_str());
        return 3;
    }
    if (!f.Confirm()) {
        // NoTerminal tells a prompt that could not ask at all, whose message asks for --yes, apart
        // from an answer of no.
        if (prompt.NoTerminal()) std::fprintf(stderr, "%s\n", Tr(kNeedYes));
        else std::fprintf(stderr, Tr("corvid format: %s: cancelled\n"), target.c_str());
        return 3;
    }

    std::signal(SIGINT, OnInterrupt);
    JobRunner runner;
    runner.Setup(f, kJobFormatPrepare);
    // Format calls this host for each job. The analyse step gets its own runner set up with that
    // kind, while every other kind reuses the runner prepared above, switched with SetKind; both
    // poll gInterrupted.
    const CFormatter::JobHost host = [&](IJob& job, uint8_t kind) {
        (void)job;
        if (kind == kJobFormatAnalyse) {
            JobRunner analysis;
            analysis.Setup(f, kJobFormatAnalyse);
            return analysis.RunModal(nullptr, &gInterrupted);
        }
        runner.SetKind(kind);
        return runner.RunModal(nullptr, &gInterrupted);
    };
    const uint8_t result = f.Format(host);
    // Default Ctrl-C handling is restored before any result is reported.
    std::signal(SIGINT, SIG_DFL);
    // Only 1 counts as done; any other result gives 3 when the formatter refused, else 1.
    if (result != 1) return f.Refused() ? 3 : 1;
    std::printf("formatted %s: %s format, model %s\n", target.c_str(), quick ? "quick" : "full",
                ModelName(modelCode).c_str());
    return 0;
}

} // namespace corvid::cli
