/*
 * Derives the history capacity class from the header's history bounds and interval, and lays out
 * the three recording areas from that class, the interval and the partition's first and last data
 * sectors.
 */
#include "recording/CardAreas.h"

namespace corvid {

uint8_t HistoryClass(const CCardHeader& header) {
    // Two history records per sector; 32-bit arithmetic as the recorder does it.
    uint32_t records = (header.histEnd.Get() - header.histStart.Get()) * 2u + 2u;
    if (header.historyIntervalUnit.Get() == 0)
        records /= uint32_t(header.historyInterval.Get()) + 1u;
    // The thresholds are record counts at 3600 per hour, from 960 h (3456000) down to 48 h
    // (172800), tested largest first so the first one met wins.
    if (records >= 3456000) return 6;
    if (records >= 1728000) return 2;
    if (records >= 1209600) return 5;
    if (records >= 604800) return 1;
    if (records >= 172800) return 4;
    if (records > 2) return 0;
    return 3;
}

namespace {

// Hours of history per class at one picture per second; 0 for "no history".
uint32_t ClassHours(uint8_t cls) {
    switch (cls) {
    case 0: return 12;
    case 1: return 84;
    case 2: return 240;
    case 4: return 24;
    case 5: return 168;
    case 6: return 480;
    default: return 0;
    }
}

} // namespace

bool ComputeAreas(CCardHeader& header, uint32_t first, uint32_t last) {
    if (first == 0 || first > last) return false;
    const uint8_t unit = header.historyIntervalUnit.Get();
    const uint64_t hours = ClassHours(header.historyClass);
    const uint64_t d = hours * (uint64_t(header.historyInterval.Get()) + 1);

    int64_t histStart = last;
    // With no history hours, or a unit above 2, histStart stays at last.
    if (hours != 0 && unit <= 2) {
        const uint64_t perUnit = unit == 0 ? 3600 : unit == 1 ? 60 : 1;
        // For example, class 0 (12 h), k = 0 and unit 0 give 43200 sectors, so histStart = last −
        // 43199.
        histStart = int64_t(last) + 1 - int64_t(d * perUnit);
    }
    if (histStart < int64_t(first)) return false;

    const int64_t b = first == kStandardFirstDataSector
                          ? histStart
                          : histStart - int64_t(first) + int64_t(kStandardFirstDataSector);
    // f is 71% of b, truncated, e.g. b = 1000 gives 710.
    const uint32_t f = uint32_t((b * 71) / 100);
    const uint32_t hs = uint32_t(histStart);

    header.histEnd.Set(last);
    header.histStart.Set(hs);
    switch (header.settings.recordMode.Get()) {
    case 1:
        header.contStart.Set(first);
        header.contEnd.Set(hs - 1);
        header.eventStart.Set(0);
        header.eventEnd.Set(0);
        break;
    case 2:
        header.contStart.Set(0);
        header.contEnd.Set(0);
        header.eventStart.Set(first);
        header.eventEnd.Set(hs - 1);
        break;
    case 3:
        header.contStart.Set(first);
        header.contEnd.Set(f - 1);
        header.eventStart.Set(f);
        header.eventEnd.Set(hs - 1);
        break;
    // Other record modes leave the continuous and event bounds as they were, while the history
    // bounds are still set.
    default:
        break;
    }
    return true;
}

} // namespace corvid
