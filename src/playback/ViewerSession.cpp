/*
 * Turns the recording source's analysis into the row texts of the continuous, event and history
 * lists, and resets the session around them. BuildLists clears all rows and the built flag first,
 * so a failed analysis leaves three empty lists and ListsBuilt() false. CloseAll keeps the picked
 * source location while resetting everything else.
 */
#include "playback/ViewerSession.h"

#include <stdexcept>

#include "jobs/JobContext.h"
#include "recording/RecordTexts.h"

namespace corvid {

namespace {

// Maps a list type to its rows_ slot, in the order continuous, event, history.
size_t Slot(uint8_t listType) {
    if (listType == kListContinuous) return 0;
    if (listType == kListEvent) return 1;
    if (listType == kListHistory) return 2;
    throw std::invalid_argument("not a list type");
}

} // namespace

AnalyseControl JobAnalyseControl(JobContext& context) {
    AnalyseControl c;
    // Both callbacks hold the context by reference, so the control must not outlive it.
    c.poll = [&context] { return context.CheckCancel(); };
    c.progress = [&context](int position) { context.Progress(position); };
    return c;
}

const ListRows& CViewerSession::Rows(uint8_t listType) const { return rows_[Slot(listType)]; }

void CViewerSession::CloseAll() {
    CloseRecording();
    for (ListRows& r : rows_) r = ListRows();
    listsBuilt_ = false;
    // The source path, card flag and backup file list are saved across Reset and then put back.
    const std::string path = source.sourcePath;
    const uint8_t isCard = source.isCard;
    auto files = source.backupFiles;
    const uint16_t fileCount = source.backupFileCount;
    source.Reset();
    source.sourcePath = path;
    source.isCard = isCard;
    source.backupFiles = std::move(files);
    source.backupFileCount = fileCount;
}

void CViewerSession::BuildRows(uint8_t listType, ListRows& out) const {
    out = ListRows();
    // Any type other than continuous or event counts as history here.
    const uint16_t count = listType == kListContinuous ? source.continuousCount
                           : listType == kListEvent    ? source.eventCount
                                                       : source.historyCount;
    out.count = count;
    if (count == 0) return;
    out.rows.resize(count);
    out.selected.assign(count, 0);
    for (uint16_t i = 0; i < count; ++i) {
        ListRow& row = out.rows[i];
        // Rows are numbered from 1, so row 0 shows "1". Event rows show the trigger text, and the
        // other lists show the period text.
        row.no = std::to_string(i + 1);
        row.time = source.TimeText(listType, i);
        row.periodOrTrigger = listType == kListEvent ? source.TriggerText(i) : source.PeriodText(listType, i);
        row.deviceId = source.DeviceIdText(listType, i);
        row.cardId = source.CardIdText(listType, i);
    }
}

uint8_t CViewerSession::BuildLists(const AnalyseControl& control) {
    for (ListRows& r : rows_) r = ListRows();
    listsBuilt_ = false;
    const uint8_t r = Analyse(source, control);
    if (r != 0) return r;
    BuildRows(kListContinuous, rows_[0]);
    // No progress is reported after the history rows. The built flag is set only after all three
    // lists exist.
    if (control.progress) control.progress(kProgressRowsContinuous);
    BuildRows(kListEvent, rows_[1]);
    if (control.progress) control.progress(kProgressRowsEvent);
    BuildRows(kListHistory, rows_[2]);
    listsBuilt_ = true;
    return 0;
}

uint8_t CViewerSession::BuildLists(JobContext& context) { return BuildLists(JobAnalyseControl(context)); }

} // namespace corvid
