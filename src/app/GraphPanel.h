// The main window's sensor graph and meters: the small graph (5000) and the history
// graph (6100) fed from the open recording, the scale commands and buttons, clicks
// that move the player, and the texts around the picture (time, speed,
// accelerations, position, the history page's information lines) following the
// player's snapshots.
#pragma once

#include "app/PanelCommand.h"
#include "playback/SensorGraph.h"

#include <cstdint>
#include <span>

namespace corvid {

class CSensorGraphView;
class CWindowControls;
class IMainWindowHost;
struct Message;
struct PlaybackSnapshot;

class CGraphPanel {
public:
    CGraphPanel(IMainWindowHost& host, CWindowControls& controls);

    static std::span<const PanelCommand<CGraphPanel>> Commands();

    const CSensorGraph& Graph() const { return graph_; }
    CSensorGraphView* GraphView() const { return graphView_; }
    CSensorGraphView* HistoryGraphView() const { return historyGraphView_; }

    // WM_INDEX_SEGMENT, WM_INDEX_DONE: the decoder indexed more of the recording.
    void IndexMessage(const Message& message);
    void RecordingLoaded();
    void RecordingClosed();
    void ApplySnapshot(const PlaybackSnapshot& snapshot);

private:
    void SetGraphScale(uint8_t scale);
    void GraphClicked(bool history, int graphX);
    void FeedGraphFromTable(uint32_t first, uint32_t count);

    IMainWindowHost& host_;
    CWindowControls& controls_;
    CSensorGraph graph_;
    CSensorGraphView* graphView_ = nullptr;        // 5000
    CSensorGraphView* historyGraphView_ = nullptr; // 6100
    uint64_t graphTriggerSerial_ = 0;
};

} // namespace corvid
