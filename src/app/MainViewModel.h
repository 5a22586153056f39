// What the main window decides without a window: its state (source, recording,
// model, volume), the list shown and its sort, the playlist, and the rules of the
// open, load and close flows. The dialog shows what this says and asks it before
// acting; tests drive it without Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/MainWindowState.h"
#include "app/RecordingLists.h"
#include "app/SourcePick.h"
#include "recording/AnalysisWarning.h"

namespace corvid {

class CMainViewModel {
public:
    MainWindowState state;
    std::string sourcePath;           // the open source as picked
    uint8_t listKind = 0;             // the kind the recording list shows, 0 none
    ListSortState sort;
    std::vector<uint16_t> playlist;   // recording indexes of the playlist entries

    // The password is asked once per card: a card is checked unless it is the one open.
    bool ChecksPassword(const SourcePick& pick) const;

    // The list-load job finished for `pick`: the model, the kinds present, the list
    // to show first. Returns that kind.
    uint8_t SourceOpened(const SourcePick& pick, uint8_t model, size_t continuous, size_t event, size_t history);
    // A source whose lists hold no recording is not kept open.
    void ListsShown(int rowCount) { state.sourceOpen = rowCount > 0; }
    // Back to no source.
    void SourceClosed();

    // Whether a tool button is enabled now (8003 and 8008 with a source, 1070 Load
    // with rows; the export buttons 8002, 8004, 8005 and 8006 as their menu items).
    bool ToolEnabled(int button) const;

    // Commands on the lists: allowed now?
    bool CanShowKind(uint8_t kind) const { return state.sourceOpen && listKind != kind && kind != 0; }
    bool CanSelectAll() const { return state.sourceOpen && !state.recordingLoaded; }
    bool CanDeselect() const { return state.sourceOpen; }
    bool CanSort(int column, int rowCount) const
    {
        return state.sourceOpen && rowCount > 0 && column >= 0 && column < kListColumnCount;
    }
    bool CanLoad() const { return state.sourceOpen && !state.recordingLoaded; }

    // Load: the ticked rows of the list as shown become the playlist (their lines are
    // returned in order) and their ticks go into `selection` (one byte per recording).
    std::vector<std::string> BuildPlaylist(const std::vector<ShownRow>& rows, std::vector<uint8_t>& selection);

    // A recording of `kind` is open (view mode, sound).
    void RecordingLoaded(uint8_t kind, bool hasSound);
    // The recording was closed: returns whether the lists come back with "select all"
    // offered (not for a history list whose rows are all ticked).
    bool RecordingClosed(bool allRowsTicked);
    // A row of the playlist asks for its recording: -1 when nothing is to be loaded
    // (no recording open, a row out of range, or ticked history recordings that play
    // as one), else the recording index.
    long PlaylistRecording(int row, size_t historyCount) const;
};

// The notice after a source was read with damage: one sentence, then the first
// `shown` warnings one per line and how many more there are. Empty without warnings.
std::string DamageNoticeText(const AnalysisWarnings& warnings, size_t shown = 8);

} // namespace corvid
