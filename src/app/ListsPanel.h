// The main window's lists: the tabs of the three recording lists, the recording list
// with its ticks and sorting, the select buttons, Load, and during playback the
// playlist and the trigger list. Its commands: the tabs, select all and none, the
// trigger list, Load and the File menu's loads.
#pragma once

#include "app/PanelCommand.h"

#include <cstdint>
#include <span>
#include <vector>

namespace corvid {

class CDSListCtrl;
class CImgCheckButton;
class CRecordingList;
class CWindowControls;
class IMainWindowHost;

class CListsPanel {
public:
    CListsPanel(IMainWindowHost& host, CWindowControls& controls);

    static std::span<const PanelCommand<CListsPanel>> Commands();

    CRecordingList* RecordingList() const { return list_; }
    CDSListCtrl* PlaylistBox() const { return playlistBox_; }
    CDSListCtrl* TriggerBox() const { return triggerBox_; }

    // A source was read: its list of `kind` shown (the old rows gone).
    void SourceOpened(uint8_t kind);
    // The recording list and the playlist emptied (no source).
    void ClearLists();
    // Only the recording `index` of the list shown is ticked.
    void TickOnly(long index);
    // The ticks of the list on show kept in the session's selection bytes.
    void SaveTicks();
    void SortByColumn(int column);

    // Playback began with the first playlist entry; the trigger list is put away.
    void RecordingLoaded();
    // Playback ended: the trigger list's button is released.
    void RecordingClosed();
    // 全てを選択 (true) or 選択を解除 is offered.
    void ShowSelectButton(bool selectAll);
    // Whether every row of the recording list is ticked (and there are rows).
    bool AllTicked() const;
    // The player found trigger points: the trigger list shows them if it is shown.
    void TriggersChanged();

private:
    std::vector<uint8_t>& Selection(uint8_t kind);
    void FillList(uint8_t kind);
    void SetTabs(uint8_t active);
    void ShowKind(uint8_t kind);
    // 全てを選択 (true) and 選択を解除: every row of the list shown ticked or not.
    void TickAll(bool ticked);
    void Load();
    void LoadFromList(uint8_t kind);
    void OnPlaylistRow(int row);
    void OnTriggerRow(int row);
    void ToggleTriggerDisplay();
    void FillTriggerBox();

    IMainWindowHost& host_;
    CWindowControls& controls_;
    CRecordingList* list_ = nullptr;       // 1080
    CDSListCtrl* playlistBox_ = nullptr;   // 1090
    CDSListCtrl* triggerBox_ = nullptr;    // 1100
    CImgCheckButton* triggerButton_ = nullptr; // 1024
};

} // namespace corvid
