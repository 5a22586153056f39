/*
 * Builds a history entry's row texts: the period goes through PeriodSecondsText, and the ID texts
 * are returned as stored.
 */
#include "recording/HistoryTexts.h"

#include "recording/RecordTexts.h"

namespace corvid {

std::string PeriodText(const CKVLogList& entry) { return PeriodSecondsText(entry.period); }
std::string DeviceIdText(const CKVLogList& entry) { return entry.deviceIdText; }
std::string CardIdText(const CKVLogList& entry) { return entry.cardIdText; }

} // namespace corvid
