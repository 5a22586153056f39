// The recording lists' rules that need no window: the columns per kind, the tab of
// each kind, the first list shown after an open, the sort order of each column with
// its direction bit, the playlist line of a recording and the list box's ellipsis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playback/ViewerSession.h"
#include "record/TimeValue.h"

namespace corvid {

inline constexpr int kListColumnCount = 6;
inline constexpr int kListColumnWidths[kListColumnCount] = {45, 35, 145, 75, 95, 185};

// The header of a column of the recording list when it shows `kind`.
const char* ListColumnHeader(int column, uint8_t kind);

// Tab buttons 1020 常時録画 (kind 1), 1021 イベント記録 (2), 1022 履歴記録 (4).
int TabOfKind(uint8_t kind);
uint8_t KindOfTab(int tab); // 0 for any other control

// The list shown after an open: continuous if it has recordings, else event, else
// history, else the empty continuous list.
uint8_t FirstListKind(size_t continuous, size_t event, size_t history);

// One row as the list view holds it.
struct ShownRow {
    bool ticked = false;
    ListRow texts;
};

// The session's values behind columns 2 and 3, by zero-based recording index.
struct SortValues {
    std::function<TimeValue(size_t)> startTime;
    std::function<int64_t(size_t)> period;
};

// The column-header click state: the sort column and one direction bit per column.
class ListSortState {
public:
    int Column() const { return column_; }
    bool Reversed(int column) const { return (bits_ >> column) & 1u; }
    // Remembers the column and returns whether this click sorts reversed; the
    // column's bit flips for the next click.
    bool Click(int column);
    void Reset() { column_ = -1; bits_ = 0; }

private:
    int column_ = -1;
    uint32_t bits_ = 0;
};

// The new order of `rows` (indexes into rows) after sorting by `column` of a list
// of `kind`, in the column's first-click order or reversed. Equal keys keep their
// order.
std::vector<size_t> SortOrder(const std::vector<ShownRow>& rows, int column, bool reversed, uint8_t kind,
                              const SortValues& values);

// The zero-based recording index behind a row's "No." text, or -1.
long RecordingIndexOfNo(const std::string& no);

// The playlist line of a recording: its time, then " [", its period (trigger for an
// event) and "]".
std::string PlaylistText(const ListRow& row);

// Length of a text in CP932 bytes (characters with no CP932 form count 2).
size_t Cp932Length(const std::string& utf8);
// The list box text: a text longer than `limit` CP932 bytes is cut at the end of its
// last whole word within the limit and ends with "...".
std::string EllipsizeText(const std::string& utf8, size_t limit = 27);

// CDSListCtrl: a press at y (client pixels) hits an item unless it lies below the
// last item.
inline constexpr int kListItemHeight = 37;
bool PressHitsItem(int y, int itemCount, int firstVisible, int itemHeight = kListItemHeight);

} // namespace corvid
