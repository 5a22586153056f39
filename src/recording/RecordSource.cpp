/*
 * Answers row queries on the recording source by list type. Continuous and event entries are
 * looked up through VideoEntry and history entries directly, and each accessor passes the entry to
 * the matching free text function. Indexes go through at(), so an index outside a list throws
 * std::out_of_range. A list type other than 1, 2 or 4 throws std::invalid_argument in the
 * accessors that reach VideoEntry, while Count and PeriodText answer 0 and " ". Reset returns the
 * lists, counts, header and statistics to their empty state.
 */
#include "recording/RecordSource.h"

#include <stdexcept>

#include "record/TimeText.h"
#include "recording/HistoryTexts.h"
#include "recording/RecordTexts.h"

namespace corvid {

namespace {

// Shared lookup for the two video lists. Callers handle history before calling it, so any type
// reaching here other than 1 or 2 throws; for example, StartTime(3, 0) throws
// std::invalid_argument.
const CKVRecList& VideoEntry(const CRecordSource& s, uint8_t listType, size_t index) {
    if (listType == kListContinuous) return s.continuous.at(index);
    if (listType == kListEvent) return s.event.at(index);
    throw std::invalid_argument("not a video list type");
}

} // namespace

// sourcePath, backupFiles and backupFileCount are left as they are, so the picked source survives.
// isCard goes back to its default of 1.
void CRecordSource::Reset() {
    isCard = 1;
    continuousCount = eventCount = historyCount = 0;
    header = CardHeaderState();
    firstHeaderPosition = lastHeaderPosition = 0;
    continuous.clear();
    event.clear();
    history.clear();
    backupSets.clear();
    warnings.clear();
    sectorsRead = 0;
    readCalls = 0;
    mediumSectors = 0;
}

// Reports the stored list sizes, not the continuousCount, eventCount and historyCount fields.
size_t CRecordSource::Count(uint8_t listType) const {
    if (listType == kListContinuous) return continuous.size();
    if (listType == kListEvent) return event.size();
    if (listType == kListHistory) return history.size();
    return 0;
}

TimeValue CRecordSource::StartTime(uint8_t listType, size_t index) const {
    if (listType == kListHistory) return history.at(index).startTime;
    return VideoEntry(*this, listType, index).startTime;
}

int64_t CRecordSource::Period(uint8_t listType, size_t index) const {
    if (listType == kListHistory) return history.at(index).period;
    return VideoEntry(*this, listType, index).period;
}

// Goes through StartTime, so a bad type or index throws just as it does there.
std::string CRecordSource::TimeText(uint8_t listType, size_t index) const {
    return FormatTime(StartTime(listType, index), TimeForm::Slash);
}

// The type is checked before VideoEntry so that an unknown type gives " " instead of throwing. The
// history overload takes no list type.
std::string CRecordSource::PeriodText(uint8_t listType, size_t index) const {
    if (listType == kListHistory) return corvid::PeriodText(history.at(index));
    if (listType == kListContinuous || listType == kListEvent)
        return corvid::PeriodText(VideoEntry(*this, listType, index), listType);
    return " ";
}

// Only the event list carries a trigger text; it is stored on the entry, not built here.
std::string CRecordSource::TriggerText(size_t eventIndex) const { return event.at(eventIndex).triggerText; }

// For video entries the text comes from the first segment, so an entry without segments gives "".
std::string CRecordSource::DeviceIdText(uint8_t listType, size_t index) const {
    if (listType == kListHistory) return corvid::DeviceIdText(history.at(index));
    return corvid::DeviceIdText(VideoEntry(*this, listType, index));
}

std::string CRecordSource::CardIdText(uint8_t listType, size_t index) const {
    if (listType == kListHistory) return corvid::CardIdText(history.at(index));
    return corvid::CardIdText(VideoEntry(*this, listType, index));
}

} // namespace corvid
