// What an analysis could not read: damaged records, refused values, backup files
// that could not be used. The analysis goes on past them and lists what it can;
// these say out loud what was left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvid {

struct AnalysisWarning {
    // Where: "header", "continuous", "event", "history" or a backup file's path.
    std::string where;
    // The sector of the record concerned (card sectors; 0 when none applies).
    uint64_t sector = 0;
    // What was wrong, e.g. "the pass number of the area's first record does not match its frames".
    std::string problem;
    // What was left out because of it, e.g. "recordings older than ...". Empty
    // when nothing was left out (the value was only refused or worked around).
    std::string skipped;

    // One line: "where, sector N: problem; skipped".
    std::string Text() const;
    bool operator==(const AnalysisWarning&) const = default;
};

using AnalysisWarnings = std::vector<AnalysisWarning>;

// Appends w unless an equal warning is already there (a walk may meet one damaged
// record more than once).
void AddWarning(AnalysisWarnings& list, AnalysisWarning w);

} // namespace corvid
