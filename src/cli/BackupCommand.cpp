/*
 * Runs `corvid backup`. It parses the command line, then loads the source's recording lists under
 * a windowless job runner. Each --select becomes tick bytes per list. The backup dialog's Start
 * checks run next, and then the backup job itself. The result is the folder and its files, or one
 * JSON object. The exit status is 0 on success, 1 on failure, and 2 on a wrong command line or a
 * cancel.
 */
#include "cli/BackupCommand.h"

#include "playback/ListName.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/AnalyseJob.h"
#include "jobs/BackupChecks.h"
#include "jobs/BackupJob.h"
#include "jobs/JobKinds.h"
#include "cli/ProgressPrinter.h"
#include "jobs/JobRunner.h"
#include "platform/CardSourceResolver.h"
#include "playback/ViewerSession.h"

namespace corvid::cli {
namespace {

// The SIGINT handler sets this flag and RunModal polls it through a pointer. It is atomic because
// a signal handler writes it.
std::atomic<bool> gInterrupted{false};

extern "C" void OnBackupInterrupt(int) { gInterrupted.store(true); }

int Usage() { return UsageError("backup"); }

// Runs a job under a runner without a window; Ctrl-C cancels it.
int RunJob(IJob& job, uint8_t kind, bool fromCard, JobRunner& runner) {
    runner.Setup(job, kind, fromCard);
    ProgressPrinter printer(runner.View().message);
    // Progress is drawn only when stderr is a terminal; otherwise RunModal gets no printer.
    const bool terminal = ::isatty(2) == 1;
    struct sigaction sa {}, old {};
    sa.sa_handler = OnBackupInterrupt;
    sigemptyset(&sa.sa_mask);
    // The flag is cleared before the handler is installed, so a Ctrl-C seen during an earlier job
    // does not cancel this one.
    gInterrupted.store(false);
    ::sigaction(SIGINT, &sa, &old);
    const int result = runner.RunModal(terminal ? &printer : nullptr, &gInterrupted);
    // The job is waited for before the previous SIGINT handler comes back, so a Ctrl-C that
    // arrives while it finishes still only sets the flag.
    runner.Join();
    ::sigaction(SIGINT, &old, nullptr);
    printer.End();
    return result;
}

// "continuous:1,3" → ticks rows 1 and 3 of the continuous list.
bool AddSelection(const std::string& words, const CRecordSource& source, BackupSelection& sel, std::string& error) {
    // Only the first colon splits the list name from the row numbers.
    const size_t colon = words.find(':');
    if (colon == std::string::npos) {
        error = "--select needs LIST:N[,N...]";
        return false;
    }
    const std::string list = words.substr(0, colon);
    const uint8_t type = KindOfListName(list);
    std::vector<uint8_t>* bytes = type == kKindContinuous ? &sel.continuous
                                  : type == kKindEvent    ? &sel.event
                                  : type == kKindHistory  ? &sel.history
                                                          : nullptr;
    if (!bytes) {
        error = "unknown list '" + list + "'";
        return false;
    }
    const size_t count = source.Count(type);
    // The tick vector is sized to the list's row count, and new rows start unticked. Ticks from an
    // earlier --select on the same list are kept, so repeated options add up.
    bytes->resize(count, 0);
    std::string rest = words.substr(colon + 1);
    if (rest.empty()) {
        error = "--select " + list + ": no row numbers";
        return false;
    }
    size_t pos = 0;
    // Because the loop test uses <=, a trailing comma yields one more, empty item. For example,
    // "event:1," fails on "" instead of being accepted.
    while (pos <= rest.size()) {
        const size_t comma = rest.find(',', pos);
        const std::string item = rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        // A leading '-' is refused before strtoul, which would otherwise accept a negative number
        // and wrap it. An empty item leaves end null, which the next test rejects.
        const unsigned long no = item.empty() || item[0] == '-' ? 0 : std::strtoul(item.c_str(), &end, 10);
        // Rows count from one, like the No. column of `corvid list`. With 4 rows, "event:5" and
        // "event:0" are both refused.
        if (no == 0 || !end || *end != 0 || no > count) {
            error = "no row '" + item + "' in the " + list + " list";
            return false;
        }
        (*bytes)[no - 1] = 1;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

} // namespace

int RunBackup(const std::vector<std::string>& args) {
    std::string source, out;
    std::vector<std::string> selects;
    bool all = false, json = false;
    // --out and --select take the next argument only when one follows. Otherwise they fall to the
    // last branch, which is a usage error.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--all") all = true;
        else if (a == "--json") json = true;
        else if (a == "--out" && hasValue) out = args[++i];
        else if (a == "--select" && hasValue) selects.push_back(args[++i]);
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return Usage();
    }
    // Exactly one of --all and --select must be given.
    if (source.empty() || (all && !selects.empty()) || (!all && selects.empty())) return Usage();

    CViewerSession session;
    PickSource(session.source, source);
    const bool fromCard = session.source.isCard == 1;
    {
        CListLoadJob load(session);
        JobRunner runner;
        RunJob(load, kJobListLoad, fromCard, runner);
        int r = load.Result();
        // A cancelled load is treated as result 2 whatever the job itself returned.
        if (runner.End() == JobEnd::Cancelled) r = 2;
        if (r != 0) {
            if (json) std::printf("%s\n", nlohmann::ordered_json{{"result", r}}.dump().c_str());
            std::fprintf(stderr, "corvid: %s: %s\n", source.c_str(),
                         Tr(r == 2 ? "cancelled" : "有効なドライブまたはフォルダではありません。"));
            // Any load failure other than a cancel exits with 1, and a cancel exits with 2.
            return r == 2 ? 2 : 1;
        }
    }

    BackupSelection selection;
    for (const std::string& s : selects) {
        std::string error;
        if (!AddSelection(s, session.source, selection, error)) {
            std::fprintf(stderr, "corvid: %s\n", error.c_str());
            // A bad --select is a command-line error, so the exit status is 2, not 1.
            return 2;
        }
    }

    // The dialog's Start checks.
    BackupStartInput input;
    input.folder = out;
    input.sourcePath = session.source.sourcePath;
    if (fromCard) {
        // The card root is filled in only for a card whose path resolves. Otherwise it stays empty
        // for the checks.
        const CardSourceResult res = CardSourceResolver().Resolve(session.source.sourcePath);
        if (res.ok) input.cardRoot = res.source.configRoot;
    }
    input.all = all;
    input.sizes = ComputeBackupSizes(session.source, selection);
    // With --all, hasItems still depends on the selected count that ComputeBackupSizes reports.
    input.hasItems = input.sizes.selectedCount > 0;
    const BackupCheck check = CheckBackupStart(input);
    if (check != BackupCheck::Ok) {
        const BackupCheckMessage m = BackupCheckText(check);
        if (json) std::printf("%s\n", nlohmann::ordered_json{{"result", 1}, {"check", m.text}}.dump().c_str());
        std::fprintf(stderr, "corvid: %s: %s\n", out.c_str(), Tr(m.text));
        return 1;
    }

    BackupJobRequest request;
    request.folder = out;
    request.all = all;
    request.selection = selection;
    CBackupJob job(session.source, request);
    JobRunner runner;
    const int modal = RunJob(job, kJobBackup, fromCard, runner);
    // For this job, RunJob returning 1 marks success; any other value is handled as a failure or a
    // cancel.
    if (modal != 1) {
        // A cancel can come from the runner (Ctrl-C) or from the job's own error code. Either one
        // gives exit status 2.
        const bool cancelled = runner.End() == JobEnd::Cancelled || job.Error() == BackupJobError::Cancelled;
        const char* text = cancelled ? "cancelled"
                           : job.Error() == BackupJobError::CardRemoved ? "the card was removed"
                                                                         : BackupJobErrorText(job.Error());
        if (json) std::printf("%s\n", nlohmann::ordered_json{{"result", cancelled ? 2 : 1}}.dump().c_str());
        // A cancel names the source, while a failure names the output folder.
        std::fprintf(stderr, "corvid: %s: %s\n", cancelled ? source.c_str() : out.c_str(), Tr(text));
        return cancelled ? 2 : 1;
    }

    // With --all the total size is reported; otherwise only the selected size is.
    const std::string size = all ? input.sizes.TotalText() : input.sizes.SelectedText();
    if (json) {
        nlohmann::ordered_json j;
        j["result"] = 0;
        j["folder"] = job.Folder();
        j["files"] = job.Files();
        j["size"] = size;
        j["bytes"] = job.BytesWritten();
        // dump(1) pretty-prints with one-space indentation.
        std::printf("%s\n", j.dump(1).c_str());
        return 0;
    }
    std::printf(Tr("バックアップデータサイズ %s\n"), size.c_str());
    std::printf("%s\n", job.Folder().c_str());
    for (const std::string& f : job.Files()) std::printf("  %s\n", f.c_str());
    return 0;
}

} // namespace corvid::cli
