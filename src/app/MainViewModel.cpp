/*
 * Implements the view model's side of the open, list, load and close flows, plus the text of the
 * damage notice. SourceOpened and SourceClosed set and reset the source fields of the shared
 * state. BuildPlaylist turns the ticked rows into the playlist that PlaylistRecording later
 * indexes. RecordingLoaded and RecordingClosed bracket the time a recording is on screen.
 * ToolEnabled reads the same state and hands most buttons to the menu rules, so a button and its
 * menu item agree.
 */
#include "app/MainViewModel.h"

#include "app/CommandIds.h"

namespace corvid {

bool CMainViewModel::ChecksPassword(const SourcePick& pick) const
{
    // A card picked again under the path already open skips the password. A pick that is not a
    // card is never checked.
    const bool sameCard = state.sourceIsCard && pick.path == sourcePath;
    return pick.isCard && !sameCard;
}

uint8_t CMainViewModel::SourceOpened(const SourcePick& pick, uint8_t model, size_t continuous, size_t event,
                                     size_t history)
{
    // sourceOpen is not set here. ListsShown sets it later from the row count, so a source with no
    // rows never counts as open.
    state.recordingLoaded = false;
    state.model = model;
    sourcePath = pick.path;
    state.sourceIsCard = pick.isCard;
    state.hasContinuous = continuous > 0;
    state.hasEvent = event > 0;
    state.hasHistory = history > 0;
    // Bit 1 records that a source has been opened. Nothing in this file clears it, so it outlives
    // SourceClosed.
    state.mapFlags |= 2;
    sort.Reset();
    listKind = 0;
    return FirstListKind(continuous, event, history);
}

void CMainViewModel::SourceClosed()
{
    // mapFlags, volume, mute and graph scale are kept across the close. Only the fields tied to
    // the source and its lists are reset.
    state.sourceOpen = false;
    playlist.clear();
    listKind = 0;
    state.sourceIsCard = false;
    state.hasContinuous = state.hasEvent = state.hasHistory = false;
    sourcePath.clear();
    state.model = kModelNone;
    state.viewMode = kViewModeDrag;
}

bool CMainViewModel::ToolEnabled(int button) const
{
    switch (button) {
    case 1070:
    case 8008:
        return state.sourceOpen;
    // Printing, like its menu item, needs a continuous or event recording on show.
    case 8003:
        return MenuItemRule(kCmdPrint, state).enabled;
    // The export buttons follow their menu items: greyed when they cannot work.
    case 8002:
        return MenuItemRule(kCmdStillExport, state).enabled;
    case 8004:
        return MenuItemRule(kCmdMovieExport, state).enabled;
    case 8005:
        return MenuItemRule(kCmdBackup, state).enabled;
    case 8006:
        return MenuItemRule(kCmdLogExport, state).enabled;
    default:
        return true;
    }
}

std::vector<std::string> CMainViewModel::BuildPlaylist(const std::vector<ShownRow>& rows,
                                                        std::vector<uint8_t>& selection)
{
    // Rows come in the order shown, so the playlist follows the current sort. Rows not passed in
    // keep their selection byte. For example, shown rows with indexes 5 ticked, 2 unticked and 7
    // ticked set selection[5]=1, [2]=0 and [7]=1, and give the playlist {5,7} with two lines.
    playlist.clear();
    std::vector<std::string> lines;
    for (const ShownRow& row : rows) {
        const long index = RecordingIndexOfNo(row.texts.no);
        // A row whose number maps to no recording, or past the selection, is skipped. It is
        // neither marked nor played.
        if (index < 0 || size_t(index) >= selection.size())
            continue;
        selection[size_t(index)] = row.ticked ? 1 : 0;
        if (!row.ticked)
            continue;
        lines.push_back(PlaylistText(row.texts));
        playlist.push_back(uint16_t(index));
    }
    return lines;
}

void CMainViewModel::RecordingLoaded(uint8_t kind, bool hasSound)
{
    state.recordingKind = kind;
    state.viewMode = kind == kKindHistory ? kViewModeHistory : kViewModeDrag;
    state.recordingHasSound = hasSound;
    state.recordingLoaded = true;
}

bool CMainViewModel::RecordingClosed(bool allRowsTicked)
{
    const uint8_t kind = state.recordingKind;
    state.recordingLoaded = false;
    state.recordingKind = 0;
    // Returns false only when a history recording closes while every row is ticked.
    return !(kind == kKindHistory && allRowsTicked);
}

long CMainViewModel::PlaylistRecording(int row, size_t historyCount) const
{
    // Row numbers are positions in the playlist, not recording indexes.
    if (!state.recordingLoaded || row < 0 || size_t(row) >= playlist.size())
        return -1;
    // The ticked history recordings play as one.
    if (listKind == kKindHistory && historyCount > 1)
        return -1;
    return playlist[size_t(row)];
}

std::string DamageNoticeText(const AnalysisWarnings& warnings, size_t shown)
{
    if (warnings.empty())
        return {};
    std::string text = "一部の記録を完全に読み込めませんでした。\n";
    for (size_t i = 0; i < warnings.size() && i < shown; ++i)
        text += "\n" + warnings[i].Text();
    // With 10 warnings and shown 8, the text has 8 warning lines and then "… (2 more)". With shown
    // 0, only the sentence and the count appear.
    if (warnings.size() > shown)
        text += "\n… (" + std::to_string(warnings.size() - shown) + " more)";
    return text;
}

} // namespace corvid
