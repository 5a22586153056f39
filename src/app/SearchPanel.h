// The history page's search: the speed and acceleration controls with their spins,
// the search as a job of the progress window, the result list with its sorting, and
// the jump to a hit through the player. Its command: 検索 (6020).
#pragma once

#include "app/PanelCommand.h"
#include "record/TimeValue.h"

#include <cstdint>
#include <span>
#include <vector>

class QTreeWidget;

namespace corvid {

class CSensorGraph;
class CWindowControls;
class IMainWindowHost;

class CSearchPanel {
public:
    // The search runs over the samples of `graph` (the loaded history recording's).
    CSearchPanel(IMainWindowHost& host, CWindowControls& controls, const CSensorGraph& graph);

    static std::span<const PanelCommand<CSearchPanel>> Commands();

    QTreeWidget* SearchList() const { return searchList_; }
    // The hits and the result list emptied.
    void Clear();

private:
    void Search();
    void OnSearchSelection();
    void SortSearch(int column);

    IMainWindowHost& host_;
    CWindowControls& controls_;
    const CSensorGraph& graph_;
    QTreeWidget* searchList_ = nullptr; // in 6010
    std::vector<uint32_t> searchHits_;
    std::vector<TimeValue> searchTimes_;
    int searchSortColumn_ = -1;
    bool searchSortAscending_[2] = {false, false};
};

} // namespace corvid
