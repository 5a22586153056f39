// The main window's open flow and recording lists: picking a source, the password,
// the list-load job, the tabs with their ticks, sorting, Load and the playlist.
#include "app/CorvidDuoDlg.h"

#include "app/DataLoadJob.h"
#include "app/CommandTable.h"
#include "jobs/AnalyseJob.h"
#include "jobs/ComProgDLG.h"
#include "tools/CardPasswordCheck.h"
#include "tools/PasswdDLG.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/PSliderCtrl.h"
#include "ui/PictureView.h"
#include "ui/RecordingList.h"
#include "ui/UserNotice.h"

namespace corvid {

namespace {

constexpr const char* kSourcePrompt = "SDカードまたは、バックアップフォルダを選択してください";
constexpr const char* kNotValidSource = "有効なドライブまたはフォルダではありません。";
constexpr const char* kNoTriggers = "トリガーデータがありません";
// Tool buttons whose enabled state is judged again, through the view model's ToolEnabled, each
// time a source finishes opening.
constexpr int kToolButtonsNeedingSource[] = {1070, 8002, 8003, 8004, 8005, 8006, 8008};

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

std::vector<uint8_t>& CCorvidDuoDlg::Selection(uint8_t kind)
{
    // The session keeps the selection bytes beside its row texts; the window is
    // their only writer.
    return const_cast<ListRows&>(session_.Rows(kind)).selected;
}

void CCorvidDuoDlg::OpenCommand()
{
    // The playback timer and the sound stop here once they exist.
    const SourcePick pick = ChooseSource(chooseFolder, kSourcePrompt);
    OpenPick(pick);
}

void CCorvidDuoDlg::OpenPath(const std::string& path)
{
    // The chooser is replaced by one that answers 1 with the given path, so a path from the
    // command line passes the same checks, and gets the same error paths, as a folder picked in
    // the dialog.
    OpenPick(ChooseSource(
        [&path](const std::string&, std::string& chosen) {
            chosen = path;
            return 1;
        },
        kSourcePrompt));
}

void CCorvidDuoDlg::OpenPick(const SourcePick& pick)
{
    if (pick.code == kPickCancelled)
        return;
    if (pick.code != kPickUsable) {
        notice_.Show(QStringLiteral("エラー"), Utf8(kNotValidSource));
        ResetToNoSource();
        return;
    }
    // A pick without the password check goes straight on; with it, a missing card ends the open,
    // and a set password must be entered and verified before the lists are read.
    if (model_.ChecksPassword(pick)) {
        CPasswdDLG dialog(this);
        const uint8_t check = CheckCardPassword(pick.path, dialog.codes);
        if (check == kPasswordNoCard) {
            notice_.Show(QStringLiteral("エラー"), Utf8(kNotValidCard));
            ResetToNoSource();
            return;
        }
        if (check == kPasswordSet) {
            if (runPasswordDialog(dialog) != 1)
                return;
            if (!dialog.Verify()) {
                notice_.Show(QStringLiteral("エラー"), Utf8(kPasswordWrong));
                ResetToNoSource();
                return;
            }
        }
    }

    // Cleared so that the removal of the newly opened card is announced once again.
    model_.state.removalNoticeShown = false;
    // Kept so that a failed list load can restore the open flag before ResetToNoSource, and so
    // that a list shown earlier is cleared before refilling.
    const bool wasOpen = model_.state.sourceOpen;
    CloseRecording();
    session_.CloseAll();
    model_.playlist.clear();
    model_.state.viewMode = kViewModeDrag;

    PickSource(session_.source, pick.path);
    WatchCard(pick);
    // Set after PickSource and copied into the header as well, so both places agree on whether the
    // source is a card.
    session_.source.isCard = pick.isCard ? 1 : 0;
    session_.source.header.isCard = session_.source.isCard;
    CListLoadJob job(session_);
    int result = 0;
    {
        CComProgDLG progress(this);
        progress.SetupListLoad(job, pick.isCard);
        if (beforeJob)
            beforeJob(progress);
        // While this flag is set, a card removal only marks itself pending and the reset waits
        // until the job has ended.
        jobRunning_ = true;
        result = progress.DoModal();
        jobRunning_ = false;
    }
    // Any result but 1 abandons the open; only an unsupported model also gets a notice.
    if (result != 1) {
        if (result == kAnalyseUnsupportedModel)
            notice_.Show(QStringLiteral("エラー"), Utf8(kNotValidSource));
        model_.state.sourceOpen = wasOpen;
        ResetToNoSource();
        return;
    }

    // SourceOpened returns the list kind to show first, judged from the pick, the model code and
    // the three list counts.
    const uint8_t first = model_.SourceOpened(
        pick, static_cast<uint8_t>(session_.source.header.header1.modelCode.Get()),
        session_.source.Count(kKindContinuous), session_.source.Count(kKindEvent), session_.source.Count(kKindHistory));
    ShowGroup(ControlGroup::Lists, true);
    for (ControlGroup group : {ControlGroup::Playback, ControlGroup::Night, ControlGroup::Picture,
                               ControlGroup::History, ControlGroup::Map})
        ShowGroup(group, false);
    Control(1062)->show();
    Control(1011)->show();
    if (wasOpen)
        list_->Clear();
    FillList(first);
    // The title names the model only for K21 and K22; every other model gets kModelNone's title.
    SetTitle(WindowTitle(model_.state.model == kModelK21 || model_.state.model == kModelK22 ? model_.state.model : kModelNone));
    // The meters' placeholders are set here once the meters exist.
    model_.ListsShown(list_->RowCount());
    // Damage is said once, after the lists are shown.
    if (const std::string damage = DamageNoticeText(session_.source.warnings); !damage.empty())
        notice_.Show(QStringLiteral("Corvid Mono"), QString::fromStdString(damage));
    for (int id : kToolButtonsNeedingSource)
        Control(id)->setEnabled(model_.ToolEnabled(id));
    MapSourceOpened();
    update();
}

void CCorvidDuoDlg::SetTabs(uint8_t active)
{
    // A tab stays usable when it is the active one or its list has recordings; for example, with
    // Event active and no continuous recordings, the continuous tab is greyed.
    for (uint8_t kind : {kKindContinuous, kKindEvent, kKindHistory}) {
        auto* tab = static_cast<CImgTab*>(Control(TabOfKind(kind)));
        const bool has = session_.source.Count(kind) > 0;
        tab->setEnabled(kind == active || has);
        tab->SetActive(kind == active);
        tab->DrawNow();
    }
}

void CCorvidDuoDlg::ShowSelectButton(bool selectAll)
{
    Control(1110)->setVisible(selectAll);
    Control(1111)->setVisible(!selectAll);
}

void CCorvidDuoDlg::SaveTicks()
{
    if (model_.listKind == 0)
        return;
    // The ticks are written under model_.listKind, the kind on show, by the recording index taken
    // from each row's number text; rows whose index is negative or past the selection bytes are
    // skipped.
    std::vector<uint8_t>& bytes = Selection(model_.listKind);
    for (int row = 0; row < list_->RowCount(); ++row) {
        const ShownRow shown = list_->Row(row);
        const long index = RecordingIndexOfNo(shown.texts.no);
        if (index >= 0 && size_t(index) < bytes.size())
            bytes[size_t(index)] = shown.ticked ? 1 : 0;
    }
}

void CCorvidDuoDlg::FillList(uint8_t kind)
{
    SetTabs(kind);
    // SaveTicks runs before listKind changes, so the ticks of the list being left are stored under
    // their own kind before the new list is filled from its stored bytes.
    SaveTicks();
    list_->SetColumns(kind);
    list_->Fill(session_.Rows(kind), Selection(kind));
    model_.listKind = kind;
    ShowSelectButton(true);
}

void CCorvidDuoDlg::ShowKind(uint8_t kind)
{
    if (!model_.CanShowKind(kind))
        return;
    FillList(kind);
}

void CCorvidDuoDlg::SelectAll()
{
    if (!model_.CanSelectAll())
        return;
    std::vector<uint8_t>& bytes = Selection(model_.listKind);
    // Every recording of the kind is ticked, including any not shown as a row, and the button then
    // changes to its deselect form.
    std::fill(bytes.begin(), bytes.end(), uint8_t{1});
    list_->SetAllTicked(true);
    ShowSelectButton(false);
}

void CCorvidDuoDlg::Deselect()
{
    if (!model_.CanDeselect())
        return;
    std::vector<uint8_t>& bytes = Selection(model_.listKind);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    list_->SetAllTicked(false);
    ShowSelectButton(true);
}

void CCorvidDuoDlg::SortByColumn(int column)
{
    if (!model_.CanSort(column, list_->RowCount()))
        return;
    // Click updates the sort state and returns whether this column's order is reversed.
    const bool reversed = model_.sort.Click(column);
    const uint8_t kind = model_.listKind;
    SortValues values;
    // The lambdas capture the kind at the time of the click and read start times and periods from
    // the source by recording index.
    values.startTime = [this, kind](size_t i) { return session_.source.StartTime(kind, i); };
    values.period = [this, kind](size_t i) { return session_.source.Period(kind, i); };
    list_->Reorder(SortOrder(list_->Rows(), column, reversed, kind, values));
}

void CCorvidDuoDlg::LoadFromList(uint8_t kind)
{
    ShowKind(kind);
    Load();
}

bool CCorvidDuoDlg::RunDataLoad(uint16_t index)
{
    CDataLoadJob job(session_, model_.listKind, index);
    CComProgDLG progress(this);
    progress.SetupDataLoad(job, model_.state.sourceIsCard);
    if (beforeJob)
        beforeJob(progress);
    jobRunning_ = true;
    const int result = progress.DoModal();
    jobRunning_ = false;
    // On failure the session's half-loaded recording is closed and the caller stays where it was.
    if (result != 1) {
        session_.CloseRecording();
        return false;
    }
    return true;
}

void CCorvidDuoDlg::Load()
{
    if (!model_.CanLoad())
        return;
    triggerBox_->clear();
    // Signals are blocked while the playlist is rebuilt, so clearing and refilling it fire no row
    // changes.
    playlistBox_->blockSignals(true);
    playlistBox_->clear();
    for (const std::string& line : model_.BuildPlaylist(list_->Rows(), Selection(model_.listKind)))
        playlistBox_->addItem(QString::fromStdString(line));
    playlistBox_->blockSignals(false);
    // An empty playlist means nothing was ticked: a notice is shown and nothing is loaded.
    if (model_.playlist.empty()) {
        notice_.Show(QStringLiteral("ファイルの読み込み"), QStringLiteral("ファイルを選択してください。"));
        return;
    }
    if (!RunDataLoad(model_.playlist.front()))
        return;
    EnterPlayback();
}

void CCorvidDuoDlg::EnterPlayback()
{
    const uint8_t kind = model_.listKind;
    // Sound is counted only for kinds other than history, and only when the video reports it.
    model_.RecordingLoaded(kind, kind != kKindHistory && session_.video.HasSound() != 0);
    ShowGroup(ControlGroup::Lists, false);
    ShowGroup(ControlGroup::Playback, true);
    triggerBox_->hide();
    Control(1050)->setVisible(model_.state.recordingHasSound);
    CPictureView* view = kind == kKindHistory ? historyView_ : pictureView_;
    if (kind == kKindHistory) {
        ShowGroup(ControlGroup::History, true);
    } else {
        Control(1011)->hide();
        ShowGroup(ControlGroup::Picture, true);
        Control(3000)->setVisible(model_.state.model == kModelK22);
        Control(3000)->setEnabled(model_.state.model == kModelK22);
    }
    // A picture that fails to load leaves playback going; the view's error becomes its tooltip.
    if (!view->LoadPicture(int(session_.params.pictureWidth), int(session_.params.pictureHeight)))
        view->setToolTip(QString::fromStdString(view->Error()));
    view->SetInteractive(kind != kKindHistory);
    playlistBox_->blockSignals(true);
    playlistBox_->setCurrentRow(0);
    playlistBox_->blockSignals(false);
    // The position bar is given the recording's frame count as its range.
    positionBar_->SetEnabled(true, session_.params.frameCount);
    for (int command : TransportCommands())
        Control(FindCommand(command)->button)->setEnabled(true);
    GraphRecordingLoaded();
    ClearSearch();
    MapRecordingLoaded(kind);
    // The player is attached only after every control is set up, and the snapshot taken afterwards
    // shows its first state.
    player_->Attach(ShownRecording());
    RefreshExportButtons();
    TakeSnapshot();
    update();
}

void CCorvidDuoDlg::OnPlaylistRow(int row)
{
    playlistBox_->update();
    // PlaylistRecording maps the row to a recording index, or to a negative value for a row that
    // names none, which is ignored.
    const long index = model_.PlaylistRecording(row, session_.source.Count(kKindHistory));
    if (index < 0)
        return;
    // The player lets go of the session before its recording is closed, so it never reads a closed
    // recording.
    player_->Detach();
    session_.CloseRecording();
    if (!RunDataLoad(uint16_t(index))) {
        // The recording that was open is closed now: back to the lists.
        CloseRecording();
        return;
    }
    EnterPlayback();
    // EnterPlayback selects row 0; the clicked row is selected again with signals blocked so that
    // this handler is not entered a second time.
    playlistBox_->blockSignals(true);
    playlistBox_->setCurrentRow(row);
    playlistBox_->blockSignals(false);
}

void CCorvidDuoDlg::OnTriggerRow(int row)
{
    // The row must index the snapshot's trigger frames; this also ignores the placeholder row
    // shown when there are no triggers.
    if (!model_.state.recordingLoaded || row < 0 || size_t(row) >= shown_.triggerFrames.size())
        return;
    triggerBox_->update();
    player_->Post({kPlayerJump, shown_.triggerFrames[size_t(row)], 0});
}

void CCorvidDuoDlg::ToggleTriggerDisplay()
{
    if (!model_.state.recordingLoaded)
        return;
    auto* button = static_cast<CImgCheckButton*>(Control(1024));
    // The button swaps the trigger box and the playlist in one place; the box is refilled from the
    // current snapshot each time it is shown.
    if (triggerBox_->isVisible()) {
        button->SetOn(false);
        playlistBox_->show();
        triggerBox_->hide();
        return;
    }
    button->SetOn(true);
    playlistBox_->hide();
    triggerBox_->show();
    FillTriggerBox();
}

void CCorvidDuoDlg::FillTriggerBox()
{
    triggerBox_->blockSignals(true);
    triggerBox_->clear();
    for (const std::string& label : shown_.triggerLabels)
        triggerBox_->addItem(QString::fromStdString(label));
    // With no labels, a single placeholder row is added, which has no frame in triggerFrames.
    if (shown_.triggerLabels.empty())
        triggerBox_->addItem(Utf8(kNoTriggers));
    triggerBox_->blockSignals(false);
    triggerBox_->update();
}

} // namespace corvid
