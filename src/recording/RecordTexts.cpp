/*
 * Builds the period, device ID and card ID row texts for continuous and event entries, reading
 * only the entry's period and its first segment.
 */
#include "recording/RecordTexts.h"

namespace corvid {

// Minutes are truncated: 119 gives "1分" and 59 gives "59秒". Negative values take the seconds
// branch.
std::string PeriodSecondsText(int64_t seconds) {
    if (seconds >= 60) return std::to_string(seconds / 60) + "分";
    return std::to_string(seconds) + "秒";
}

std::string PeriodText(const CKVRecList& entry, uint8_t listType) {
    if (listType != kListContinuous && listType != kListEvent) return " ";
    std::string text = PeriodSecondsText(entry.period);
    // The suffix applies only to continuous entries whose first segment's end record has kind 4.
    // An entry with no segments skips the check.
    if (listType == kListContinuous && !entry.segments.empty() &&
        entry.segments.front().endRecord.kind.Get() == 4)
        text += " (駐車モード)";
    return text;
}

std::string DeviceIdText(const CKVRecList& entry) {
    return entry.segments.empty() ? std::string() : entry.segments.front().deviceIdText;
}

std::string CardIdText(const CKVRecList& entry) {
    return entry.segments.empty() ? std::string() : entry.segments.front().cardIdText;
}

} // namespace corvid
