/*
 * Builds the tabs, the recording list, the playlist and trigger list, and the select and load
 * buttons, and carries out their commands. Ticks live in two places: on the list rows, and in the
 * session's per-kind selection bytes indexed by recording number. SaveTicks copies the rows into
 * the bytes before FillList swaps in another kind. Load builds the playlist through the view model
 * and opens its first entry. A playlist row opens its recording, and a trigger row posts a jump to
 * the player. Rows that the code itself selects or fills are changed with signals blocked, so the
 * row-change handlers react only to the user.
 */
#include "app/ListsPanel.h"

#include "app/CommandIds.h"
#include "app/MainViewModel.h"
#include "app/MainWindowHost.h"
#include "app/RecordingLists.h"
#include "app/WindowControls.h"
#include "playback/Player.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/RecordingList.h"
#include "ui/UserNotice.h"

#include <algorithm>

namespace corvid {

namespace {

// This is the only line the trigger list shows when the snapshot has no trigger labels.
constexpr const char* kNoTriggers = "トリガーデータがありません";

} // namespace

CListsPanel::CListsPanel(IMainWindowHost& host, CWindowControls& controls) : host_(host), controls_(controls)
{
    QWidget* window = controls.Window();
    // Tab 1023 is created along with the three list tabs, but it has no entry in this panel's
    // command table.
    for (int tab : {kCmdTabEvent, kCmdTabContinuous, kCmdTabHistory, 1023})
        controls.Make(tab);
    list_ = controls.Place(1080, new CRecordingList(window));
    // Each connection uses its widget as the context, so the lambda is dropped together with that
    // widget.
    QObject::connect(list_, &CRecordingList::ColumnClicked, list_, [this](int column) { SortByColumn(column); });
    playlistBox_ = controls.Place(1090, new CDSListCtrl(window));
    QObject::connect(playlistBox_, &QListWidget::currentRowChanged, playlistBox_,
                     [this](int row) { OnPlaylistRow(row); });
    triggerBox_ = controls.Place(1100, new CDSListCtrl(window));
    QObject::connect(triggerBox_, &QListWidget::currentRowChanged, triggerBox_,
                     [this](int row) { OnTriggerRow(row); });
    controls.Make(kCmdSelectAll);
    controls.Make(kCmdDeselect);
    triggerButton_ = static_cast<CImgCheckButton*>(controls.Make(kCmdTriggerDisplay));
    controls.Make(kCmdLoad);
    controls.Make(1071); // 閉じる: the window's close command
}

// The three tab commands pass their own id to KindOfTab. The File menu's loads first switch the
// list to their kind and then Load.
std::span<const PanelCommand<CListsPanel>> CListsPanel::Commands()
{
    using P = CListsPanel;
    static constexpr PanelCommand<P> kTable[] = {
        {kCmdTabContinuous, [](P& p, int id) { p.ShowKind(KindOfTab(id)); }},
        {kCmdTabEvent, [](P& p, int id) { p.ShowKind(KindOfTab(id)); }},
        {kCmdTabHistory, [](P& p, int id) { p.ShowKind(KindOfTab(id)); }},
        {kCmdSelectAll, [](P& p, int) { p.TickAll(true); }},
        {kCmdDeselect, [](P& p, int) { p.TickAll(false); }},
        {kCmdTriggerDisplay, [](P& p, int) { p.ToggleTriggerDisplay(); }},
        {kCmdLoad, [](P& p, int) { p.Load(); }},
        {kCmdLoadEvent, [](P& p, int) { p.LoadFromList(kKindEvent); }},
        {kCmdLoadContinuous, [](P& p, int) { p.LoadFromList(kKindContinuous); }},
        {kCmdLoadHistory, [](P& p, int) { p.LoadFromList(kKindHistory); }},
    };
    return kTable;
}

// The const_cast writes through the session's read-only Rows accessor.
std::vector<uint8_t>& CListsPanel::Selection(uint8_t kind)
{
    // The session keeps the selection bytes beside its row texts; the lists are
    // their only writer.
    return const_cast<ListRows&>(host_.Session().Rows(kind)).selected;
}

void CListsPanel::SourceOpened(uint8_t kind)
{
    // The list is cleared first, so the SaveTicks inside FillList finds no rows and writes nothing
    // of the previous source into the new selection bytes.
    list_->Clear();
    FillList(kind);
}

void CListsPanel::ClearLists()
{
    list_->Clear();
    playlistBox_->clear();
    triggerBox_->clear();
}

void CListsPanel::TickOnly(long index)
{
    // This changes only the rows. The selection bytes follow at the next SaveTicks.
    for (int row = 0; row < list_->RowCount(); ++row)
        list_->SetTicked(row, RecordingIndexOfNo(list_->Row(row).texts.no) == index);
}

void CListsPanel::SetTabs(uint8_t active)
{
    for (uint8_t kind : {kKindContinuous, kKindEvent, kKindHistory}) {
        auto* tab = static_cast<CImgTab*>(controls_.Get(TabOfKind(kind)));
        const bool has = host_.Session().source.Count(kind) > 0;
        // A tab is enabled when it is the active one or when the source holds recordings of its
        // kind. DrawNow repaints each tab right away.
        tab->setEnabled(kind == active || has);
        tab->SetActive(kind == active);
        tab->DrawNow();
    }
}

void CListsPanel::ShowSelectButton(bool selectAll)
{
    controls_.Get(kCmdSelectAll)->setVisible(selectAll);
    controls_.Get(kCmdDeselect)->setVisible(!selectAll);
}

void CListsPanel::SaveTicks()
{
    const uint8_t kind = host_.ViewModel().listKind;
    // A listKind of 0 means no list has been shown yet, so there is nothing to save.
    if (kind == 0)
        return;
    std::vector<uint8_t>& bytes = Selection(kind);
    for (int row = 0; row < list_->RowCount(); ++row) {
        const ShownRow shown = list_->Row(row);
        // Ticks are stored by recording index rather than by row, so a sorted list still writes to
        // the right bytes. Indexes that are negative or past the end are skipped.
        const long index = RecordingIndexOfNo(shown.texts.no);
        if (index >= 0 && size_t(index) < bytes.size())
            bytes[size_t(index)] = shown.ticked ? 1 : 0;
    }
}

void CListsPanel::FillList(uint8_t kind)
{
    SetTabs(kind);
    // SaveTicks runs while listKind still names the old kind, so the old list's ticks are stored
    // under that kind before the new rows replace them.
    SaveTicks();
    list_->SetColumns(kind);
    list_->Fill(host_.Session().Rows(kind), Selection(kind));
    host_.ViewModel().listKind = kind;
    ShowSelectButton(true);
}

void CListsPanel::ShowKind(uint8_t kind)
{
    if (!host_.ViewModel().CanShowKind(kind))
        return;
    FillList(kind);
}

void CListsPanel::TickAll(bool ticked)
{
    CMainViewModel& model = host_.ViewModel();
    if (!(ticked ? model.CanSelectAll() : model.CanDeselect()))
        return;
    std::vector<uint8_t>& bytes = Selection(model.listKind);
    // Every byte of the kind is set, not just the rows on show, and the button then swaps to its
    // opposite.
    std::fill(bytes.begin(), bytes.end(), uint8_t(ticked ? 1 : 0));
    list_->SetAllTicked(ticked);
    ShowSelectButton(!ticked);
}

void CListsPanel::SortByColumn(int column)
{
    CMainViewModel& model = host_.ViewModel();
    if (!model.CanSort(column, list_->RowCount()))
        return;
    // Click records the column and returns whether the order is reversed. The start time and
    // period callbacks read the source by kind and recording index.
    const bool reversed = model.sort.Click(column);
    const uint8_t kind = model.listKind;
    CViewerSession& session = host_.Session();
    SortValues values;
    values.startTime = [&session, kind](size_t i) { return session.source.StartTime(kind, i); };
    values.period = [&session, kind](size_t i) { return session.source.Period(kind, i); };
    list_->Reorder(SortOrder(list_->Rows(), column, reversed, kind, values));
}

void CListsPanel::LoadFromList(uint8_t kind)
{
    ShowKind(kind);
    Load();
}

void CListsPanel::Load()
{
    CMainViewModel& model = host_.ViewModel();
    if (!model.CanLoad())
        return;
    triggerBox_->clear();
    // Signals are blocked while the playlist is refilled, so the row changes from clearing and
    // adding do not open recordings.
    playlistBox_->blockSignals(true);
    playlistBox_->clear();
    for (const std::string& line : model.BuildPlaylist(list_->Rows(), Selection(model.listKind)))
        playlistBox_->addItem(QString::fromStdString(line));
    playlistBox_->blockSignals(false);
    // When model.playlist is still empty after the build, a notice is shown and nothing opens.
    if (model.playlist.empty()) {
        host_.Notice().Show(QStringLiteral("ファイルの読み込み"), QStringLiteral("ファイルを選択してください。"));
        return;
    }
    host_.OpenRecording(model.playlist.front());
}

void CListsPanel::RecordingLoaded()
{
    triggerBox_->hide();
    // The first row is selected silently because its recording is already open.
    playlistBox_->blockSignals(true);
    playlistBox_->setCurrentRow(0);
    playlistBox_->blockSignals(false);
}

void CListsPanel::RecordingClosed()
{
    triggerButton_->SetOn(false);
}

bool CListsPanel::AllTicked() const
{
    bool allTicked = list_->RowCount() > 0;
    for (int i = 0; i < list_->RowCount(); ++i)
        allTicked = allTicked && list_->Ticked(i);
    return allTicked;
}

void CListsPanel::OnPlaylistRow(int row)
{
    playlistBox_->update();
    // The row is mapped to a recording index using the history count. A negative index, or an open
    // that fails, leaves the selection as it was.
    const long index = host_.ViewModel().PlaylistRecording(row, host_.Session().source.Count(kKindHistory));
    if (index < 0 || !host_.OpenRecording(uint16_t(index)))
        return;
    playlistBox_->blockSignals(true);
    playlistBox_->setCurrentRow(row);
    playlistBox_->blockSignals(false);
}

void CListsPanel::OnTriggerRow(int row)
{
    const PlaybackSnapshot& shown = host_.Shown();
    // With no triggers, the list shows only the placeholder row. Its row 0 is rejected here
    // because triggerFrames is empty.
    if (!host_.ViewModel().state.recordingLoaded || row < 0 || size_t(row) >= shown.triggerFrames.size())
        return;
    triggerBox_->update();
    host_.Player().Post({kPlayerJump, shown.triggerFrames[size_t(row)], 0});
}

void CListsPanel::ToggleTriggerDisplay()
{
    if (!host_.ViewModel().state.recordingLoaded)
        return;
    // The playlist and the trigger list share one place, so only one of them is visible at a time;
    // the button's state follows whichever shows.
    if (triggerBox_->isVisible()) {
        triggerButton_->SetOn(false);
        playlistBox_->show();
        triggerBox_->hide();
        return;
    }
    triggerButton_->SetOn(true);
    playlistBox_->hide();
    triggerBox_->show();
    FillTriggerBox();
}

void CListsPanel::TriggersChanged()
{
    if (triggerBox_->isVisible())
        FillTriggerBox();
}

void CListsPanel::FillTriggerBox()
{
    const PlaybackSnapshot& shown = host_.Shown();
    // Signals are blocked while the list is refilled, so clearing and adding do not fire
    // OnTriggerRow and jump the player.
    triggerBox_->blockSignals(true);
    triggerBox_->clear();
    for (const std::string& label : shown.triggerLabels)
        triggerBox_->addItem(QString::fromStdString(label));
    if (shown.triggerLabels.empty())
        triggerBox_->addItem(QString::fromUtf8(kNoTriggers));
    triggerBox_->blockSignals(false);
    triggerBox_->update();
}

} // namespace corvid
