/*
 * Implements the list command. It parses the options, then loads the source through a list-load
 * job that runs modally, shows progress and can be cancelled with SIGINT. It then prints the three
 * lists (continuous, event, history) as aligned text tables or as one JSON document. The row
 * helpers take the display rows from the session and pair each row by index with the same entry of
 * the source lists to get its frame, segment or record counts. Analysis warnings go to stderr in
 * text mode and into the JSON otherwise. The exit status is 0, 2 for usage errors or cancellation,
 * 3 for a partly read backup folder, or any other nonzero result of the job.
 */
#include "cli/ListCommand.h"
#include "platform/DeviceDoor.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "card/CountingBlockDevice.h"
#include "jobs/AnalyseJob.h"
#include "jobs/JobKinds.h"
#include "cli/ProgressPrinter.h"
#include "jobs/JobRunner.h"
#include "playback/ViewerSession.h"
#include "recording/RecordTexts.h"

namespace corvid::cli {
namespace {

using nlohmann::ordered_json;

// Set by the SIGINT handler and handed to the job runner as its stop flag; RunList clears it
// before each run so an earlier interrupt does not cancel the next one.
std::atomic<bool> gInterrupted{false};

// Exit status of a listing of a backup folder that could be read only in part.
constexpr int kListPartlyRead = 3;

// Does nothing but store the flag, leaving the runner to notice it and end the job.
extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

// Display width of a UTF-8 text: East Asian wide characters take two columns.
size_t Width(const std::string& s) {
    size_t w = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t len = 1;
        // The lead byte gives the sequence length and its payload bits, and each continuation byte
        // adds six more bits. Example: 0xE6 0x99 0x82 gives len 3 and cp 0x6642, which lies in the
        // 0x2E80–0xA4CF range and so counts as two columns.
        if (c >= 0xF0) len = 4, cp = c & 0x07;
        else if (c >= 0xE0) len = 3, cp = c & 0x0F;
        else if (c >= 0xC0) len = 2, cp = c & 0x1F;
        // The i + k bound stops a sequence cut off at the end of the text from reading past it; i
        // still jumps by len, which then ends the loop.
        for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        // Code points in these ranges count as two columns and every other code point as one.
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
        w += wide ? 2 : 1;
    }
    return w;
}

// Prints a titled table whose first row is the header, so rows must hold at least that row. The
// count in the title leaves the header out, and a table with no data rows prints only the title
// and a blank line. Each column except the last is padded to its widest cell by display width,
// plus two spaces. Example: in a column whose widest cell is 時刻 (width 4), a cell 12 gets 4 spaces
// after it.
void PrintTable(const char* title, const std::vector<std::vector<std::string>>& rows) {
    std::printf("%s (%zu)\n", title, rows.size() - 1);
    if (rows.size() == 1) {
        std::printf("\n");
        return;
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& r : rows)
        for (size_t c = 0; c < r.size(); ++c) widths[c] = std::max(widths[c], Width(r[c]));
    for (const auto& r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            line += r[c];
            if (c + 1 < r.size()) line += std::string(widths[c] - Width(r[c]) + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
    std::printf("\n");
}

// JSON objects for the continuous or event list. Row i is paired with entry i of the matching
// source list for its frame and segment counts, and .at throws std::out_of_range if that list is
// shorter than the rows. The third field is named trigger for events and period otherwise.
ordered_json VideoRows(const CViewerSession& s, uint8_t type) {
    ordered_json arr = ordered_json::array();
    const ListRows& rows = s.Rows(type);
    const auto& list = type == kListContinuous ? s.source.continuous : s.source.event;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ListRow& r = rows.rows[i];
        ordered_json j;
        j["no"] = r.no;
        j["time"] = r.time;
        j[type == kListEvent ? "trigger" : "period"] = r.periodOrTrigger;
        j["deviceId"] = r.deviceId;
        j["cardId"] = r.cardId;
        j["frames"] = list.at(i).totalFrames;
        j["segments"] = list.at(i).segments.size();
        arr.push_back(j);
    }
    return arr;
}

// Builds the history list the same way, with the record count of the i-th history entry in place
// of frames and segments.
ordered_json HistoryRows(const CViewerSession& s) {
    ordered_json arr = ordered_json::array();
    const ListRows& rows = s.Rows(kListHistory);
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ListRow& r = rows.rows[i];
        ordered_json j;
        j["no"] = r.no;
        j["time"] = r.time;
        j["period"] = r.periodOrTrigger;
        j["deviceId"] = r.deviceId;
        j["cardId"] = r.cardId;
        j["records"] = s.source.history.at(i).RecordCount();
        arr.push_back(j);
    }
    return arr;
}

// Text rows for PrintTable: a Japanese header, then one line per display row. History tables have
// one count column (記録数) and the other lists have two (フレーム数, セグメント数).
std::vector<std::vector<std::string>> TableRows(const CViewerSession& s, uint8_t type) {
    const bool event = type == kListEvent, history = type == kListHistory;
    std::vector<std::vector<std::string>> t;
    t.push_back({"No.", "時刻", event ? "トリガ" : "期間", "機器ID", "SDカードID", history ? "記録数" : "フレーム数",
                 history ? "" : "セグメント数"});
    // The header is built with seven cells so that one initializer serves all lists; history drops
    // the empty seventh cell so its header has six cells, like its data rows.
    if (history) t.back().pop_back();
    const ListRows& rows = s.Rows(type);
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ListRow& r = rows.rows[i];
        std::vector<std::string> line{r.no, r.time, r.periodOrTrigger, r.deviceId, r.cardId};
        if (history) {
            line.push_back(std::to_string(s.source.history.at(i).RecordCount()));
        } else {
            const auto& e = (event ? s.source.event : s.source.continuous).at(i);
            line.push_back(std::to_string(e.totalFrames));
            line.push_back(std::to_string(e.segments.size()));
        }
        t.push_back(std::move(line));
    }
    return t;
}

// Turns each warning into an object holding its raw fields together with its readable text.
ordered_json WarningsJson(const AnalysisWarnings& warnings) {
    ordered_json arr = ordered_json::array();
    for (const AnalysisWarning& w : warnings) {
        ordered_json j;
        j["where"] = w.where;
        j["sector"] = w.sector;
        j["problem"] = w.problem;
        j["skipped"] = w.skipped;
        j["text"] = w.Text();
        arr.push_back(j);
    }
    return arr;
}

void PrintWarnings(const AnalysisWarnings& warnings) {
    for (const AnalysisWarning& w : warnings) std::fprintf(stderr, "corvid: warning: %s\n", w.Text().c_str());
}

void Usage() { UsageError("list"); }

} // namespace

// Accepts one SOURCE plus --json, --stats and --read-cost. Any other dash argument, a second
// source or a missing source prints the usage and returns 2.
int RunList(const std::vector<std::string>& args) {
    std::string source;
    bool json = false, stats = false;
    ReadCostModel cost;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") json = true;
        else if (a == "--stats") stats = true;   // reads and their modelled time, on stderr
        else if (a == "--read-cost" && i + 1 < args.size()) {
            // MS,MBPS: the cost of one read call in milliseconds and the transfer rate in MB/s.
            double ms = 0, mbps = 0;
            // Both numbers must parse; the call cost may be zero but the rate must be positive.
            // Example: 2,20 sets secondsPerCall to 0.002 and bytesPerSecond to 2e7.
            if (std::sscanf(args[++i].c_str(), "%lf,%lf", &ms, &mbps) != 2 || ms < 0 || mbps <= 0) {
                Usage();
                return 2;
            }
            cost.secondsPerCall = ms / 1000;
            cost.bytesPerSecond = mbps * 1e6;
        }
        else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else if (source.empty()) source = a;
        else {
            Usage();
            return 2;
        }
    }
    if (source.empty()) {
        Usage();
        return 2;
    }

    // PickSource fills the session's source from the path; its isCard flag tells a card from a
    // backup folder and is passed on to runner.Setup.
    CViewerSession session;
    PickSource(session.source, source);
    const bool fromCard = session.source.isCard == 1;

    CListLoadJob job(session);
    JobRunner runner;
    runner.Setup(job, kJobListLoad, fromCard);
    // The printer is attached only when stderr is a terminal, so redirected output carries no
    // progress lines.
    ProgressPrinter printer(runner.View().message);
    const bool terminal = ::isatty(2) == 1;

    // SIGINT is caught only while the job runs: the handler is installed after the flag is
    // cleared, and the previous action is restored after Join, so Ctrl-C outside this span keeps
    // its usual effect.
    struct sigaction sa {}, old {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    gInterrupted.store(false);
    ::sigaction(SIGINT, &sa, &old);
    runner.RunModal(terminal ? &printer : nullptr, &gInterrupted);
    runner.Join();
    ::sigaction(SIGINT, &old, nullptr);
    // Ends the progress line before any result text is written to stderr.
    printer.End();

    int result = job.Result();
    // A cancelled run reports 2, whatever the job's own result was.
    if (runner.End() == JobEnd::Cancelled) result = 2;
    if (stats) {
        const CRecordSource& s = session.source;
        std::fprintf(stderr, "sectors read: %llu of %llu\n", (unsigned long long)s.sectorsRead,
                     (unsigned long long)s.mediumSectors);
        std::fprintf(stderr, "read calls: %llu\n", (unsigned long long)s.readCalls);
        // The modelled time comes from the number of read calls and the bytes read, counting 512
        // bytes per sector.
        std::fprintf(stderr, "modelled read time: %.3f s (%.2f ms per read, %.1f MB/s)\n",
                     cost.Seconds(s.readCalls, s.sectorsRead * 512), cost.secondsPerCall * 1000,
                     cost.bytesPerSecond / 1e6);
    }
    const AnalysisWarnings& warnings = session.source.warnings;
    // In JSON mode the warnings go into the output instead of stderr.
    if (!json) PrintWarnings(warnings);
    // On failure the JSON output holds only the result and any warnings. The text output reports
    // cancellation for result 2 and otherwise the invalid-source message.
    if (result != 0) {
        if (json) {
            ordered_json j;
            j["result"] = result;
            if (!warnings.empty()) j["warnings"] = WarningsJson(warnings);
            std::printf("%s\n", j.dump().c_str());
        } else if (result == 2) std::fprintf(stderr, Tr("corvid: %s: cancelled\n"), source.c_str());
        else {
            std::fprintf(stderr, "corvid: %s: %s\n", source.c_str(), Tr("有効なドライブまたはフォルダではありません。"));
            // A card this user may not read says why, with what to do about it.
            if (::access(source.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
                std::fprintf(stderr, "corvid: %s: %s\n", source.c_str(), CardAccessFailureText(errno).c_str());
        }
        return result;
    }

    // A backup folder of which some file could not be used was only partly read:
    // exit status 3, with the lists of what could be read.
    const int status = session.source.isCard == 0 && !warnings.empty() ? kListPartlyRead : 0;
    // The success JSON is indented one space per level, while the failure JSON above stays on one
    // line.
    if (json) {
        ordered_json j;
        j["result"] = 0;
        j["isCard"] = session.source.isCard == 1;
        j["model"] = session.source.header.header1.modelCode.Get();
        j["continuous"] = VideoRows(session, kListContinuous);
        j["event"] = VideoRows(session, kListEvent);
        j["history"] = HistoryRows(session);
        j["warnings"] = WarningsJson(warnings);
        std::printf("%s\n", j.dump(1).c_str());
        return status;
    }
    // Text output prints the three tables in the order continuous, event, history.
    PrintTable("常時録画", TableRows(session, kListContinuous));
    PrintTable("イベント記録", TableRows(session, kListEvent));
    PrintTable("履歴記録", TableRows(session, kListHistory));
    return status;
}

} // namespace corvid::cli
