#include "recording/AnalysisWarning.h"

#include <algorithm>

namespace corvid {

std::string AnalysisWarning::Text() const {
    std::string t = where;
    if (sector != 0) t += (t.empty() ? "sector " : ", sector ") + std::to_string(sector);
    if (!t.empty()) t += ": ";
    t += problem;
    if (!skipped.empty()) t += "; " + skipped;
    return t;
}

void AddWarning(AnalysisWarnings& list, AnalysisWarning w) {
    if (std::find(list.begin(), list.end(), w) != list.end()) return;
    // A hostile source could produce one per record; the first ones say enough.
    constexpr size_t kMaxWarnings = 200;
    if (list.size() >= kMaxWarnings) return;
    list.push_back(std::move(w));
}

} // namespace corvid
