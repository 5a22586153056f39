// The main window's open flow and recording lists: picking a source, the password,
// the list-load job, the tabs with their ticks, sorting, Load and the playlist.
#include "app/CorvidDuoDlg.h"

#include "app/DataLoadJob.h"
#include "jobs/AnalyseJob.h"
#include "jobs/ComProgDLG.h"
#include "tools/CardPasswordCheck.h"
#include "tools/PasswdDLG.h"
#include "ui/DSListCtrl.h"
#include "ui/ImgCheckButton.h"
#include "ui/ImgTab.h"
#include "ui/RecordingList.h"
#include "ui/UserNotice.h"

namespace corvid {

namespace {

constexpr const char* kSourcePrompt = "SDカードまたは、バックアップフォルダを選択してください";
constexpr const char* kNotValidSource = "有効なドライブまたはフォルダではありません。";
constexpr const char* kNoTriggers = "トリガーデータがありません";
constexpr int kToolButtonsNeedingSource[] = {8002, 8003, 8004, 8006, 8008};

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
    // The password is asked once per card: not again for the card that is open.
    const bool sameCard = state_.sourceIsCard && pick.path == sourcePath_;
    if (pick.isCard && !sameCard) {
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

    state_.removalNoticeShown = false;
    const bool wasOpen = state_.sourceOpen;
    CloseRecording();
    session_.CloseAll();
    playlist_.clear();
    state_.viewMode = kViewModeDrag;

    PickSource(session_.source, pick.path);
    session_.source.isCard = pick.isCard ? 1 : 0;
    session_.source.header.isCard = session_.source.isCard;
    CListLoadJob job(session_);
    int result = 0;
    {
        CComProgDLG progress(this);
        progress.SetupListLoad(job, pick.isCard);
        if (beforeJob)
            beforeJob(progress);
        jobRunning_ = true;
        result = progress.DoModal();
        jobRunning_ = false;
    }
    if (result != 1) {
        if (result == kAnalyseUnsupportedModel)
            notice_.Show(QStringLiteral("エラー"), Utf8(kNotValidSource));
        state_.sourceOpen = wasOpen;
        ResetToNoSource();
        return;
    }

    state_.recordingLoaded = false;
    state_.model = static_cast<uint8_t>(session_.source.header.header1.modelCode.Get());
    sourcePath_ = pick.path;
    state_.sourceIsCard = pick.isCard;
    state_.hasContinuous = session_.source.Count(kKindContinuous) > 0;
    state_.hasEvent = session_.source.Count(kKindEvent) > 0;
    state_.hasHistory = session_.source.Count(kKindHistory) > 0;
    ShowGroup(ControlGroup::Lists, true);
    for (ControlGroup group : {ControlGroup::Playback, ControlGroup::Night, ControlGroup::Picture,
                               ControlGroup::History, ControlGroup::Map})
        ShowGroup(group, false);
    Control(1062)->show();
    Control(1011)->show();
    if (wasOpen)
        list_->Clear();
    const uint8_t first = FirstListKind(session_.source.Count(kKindContinuous), session_.source.Count(kKindEvent),
                                        session_.source.Count(kKindHistory));
    sort_.Reset();
    listKind_ = 0;
    FillList(first);
    SetTitle(WindowTitle(state_.model == kModelK21 || state_.model == kModelK22 ? state_.model : kModelNone));
    // The meters' placeholders are set here once the meters exist.
    state_.mapFlags |= 2;
    const bool hasRows = list_->RowCount() > 0;
    state_.sourceOpen = hasRows;
    Control(1070)->setEnabled(hasRows);
    for (int id : kToolButtonsNeedingSource)
        Control(id)->setEnabled(hasRows);
    Control(8005)->setEnabled(hasRows && pick.isCard);
    update();
}

void CCorvidDuoDlg::SetTabs(uint8_t active)
{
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
    if (listKind_ == 0)
        return;
    std::vector<uint8_t>& bytes = Selection(listKind_);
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
    SaveTicks();
    list_->SetColumns(kind);
    list_->Fill(session_.Rows(kind), Selection(kind));
    listKind_ = kind;
    ShowSelectButton(true);
}

void CCorvidDuoDlg::ShowKind(uint8_t kind)
{
    if (!state_.sourceOpen || listKind_ == kind || kind == 0)
        return;
    FillList(kind);
}

void CCorvidDuoDlg::SelectAll()
{
    if (!state_.sourceOpen || state_.recordingLoaded)
        return;
    std::vector<uint8_t>& bytes = Selection(listKind_);
    std::fill(bytes.begin(), bytes.end(), uint8_t{1});
    list_->SetAllTicked(true);
    ShowSelectButton(false);
}

void CCorvidDuoDlg::Deselect()
{
    if (!state_.sourceOpen)
        return;
    std::vector<uint8_t>& bytes = Selection(listKind_);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    list_->SetAllTicked(false);
    ShowSelectButton(true);
}

void CCorvidDuoDlg::SortByColumn(int column)
{
    if (!state_.sourceOpen || list_->RowCount() == 0 || column < 0 || column >= kListColumnCount)
        return;
    const bool reversed = sort_.Click(column);
    const uint8_t kind = listKind_;
    SortValues values;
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
    CDataLoadJob job(session_, listKind_, index);
    CComProgDLG progress(this);
    progress.SetupDataLoad(job, state_.sourceIsCard);
    if (beforeJob)
        beforeJob(progress);
    jobRunning_ = true;
    const int result = progress.DoModal();
    jobRunning_ = false;
    if (result != 1) {
        session_.CloseRecording();
        return false;
    }
    return true;
}

void CCorvidDuoDlg::Load()
{
    if (!state_.sourceOpen || state_.recordingLoaded)
        return;
    playlistBox_->blockSignals(true);
    playlistBox_->clear();
    playlistBox_->blockSignals(false);
    playlist_.clear();
    triggerBox_->clear();
    std::vector<uint8_t>& bytes = Selection(listKind_);
    for (int row = 0; row < list_->RowCount(); ++row) {
        const ShownRow shown = list_->Row(row);
        const long index = RecordingIndexOfNo(shown.texts.no);
        if (index < 0 || size_t(index) >= bytes.size())
            continue;
        bytes[size_t(index)] = shown.ticked ? 1 : 0;
        if (!shown.ticked)
            continue;
        playlistBox_->blockSignals(true);
        playlistBox_->addItem(QString::fromStdString(PlaylistText(shown.texts)));
        playlistBox_->blockSignals(false);
        playlist_.push_back(static_cast<uint16_t>(index));
    }
    if (playlist_.empty()) {
        notice_.Show(QStringLiteral("ファイルの読み込み"), QStringLiteral("ファイルを選択してください。"));
        return;
    }
    if (!RunDataLoad(playlist_.front()))
        return;
    EnterPlayback();
}

void CCorvidDuoDlg::EnterPlayback()
{
    const uint8_t kind = listKind_;
    state_.recordingKind = kind;
    state_.viewMode = kind == kKindHistory ? kViewModeHistory : kViewModeDrag;
    state_.recordingHasSound = kind != kKindHistory && session_.video.HasSound() != 0;
    // The picture, graph, map and sound are set up here as they grow.
    session_.ShowFrame(0, kind);
    ShowGroup(ControlGroup::Lists, false);
    ShowGroup(ControlGroup::Playback, true);
    triggerBox_->hide();
    Control(1050)->setVisible(state_.recordingHasSound);
    if (kind == kKindHistory) {
        ShowGroup(ControlGroup::History, true);
    } else {
        Control(1011)->hide();
        ShowGroup(ControlGroup::Picture, true);
        Control(3000)->setVisible(state_.model == kModelK22);
        Control(3000)->setEnabled(state_.model == kModelK22);
    }
    playlistBox_->blockSignals(true);
    playlistBox_->setCurrentRow(0);
    playlistBox_->blockSignals(false);
    state_.recordingLoaded = true;
    update();
}

void CCorvidDuoDlg::OnPlaylistRow(int row)
{
    if (!state_.recordingLoaded || row < 0 || size_t(row) >= playlist_.size())
        return;
    playlistBox_->update();
    if (listKind_ == kKindHistory && session_.source.Count(kKindHistory) > 1) {
        // The ticked history recordings play as one; the jump to the start of the
        // chosen one comes with the history playback.
        update();
        return;
    }
    session_.CloseRecording();
    if (!RunDataLoad(playlist_[size_t(row)]))
        return;
    state_.recordingLoaded = false;
    EnterPlayback();
    playlistBox_->blockSignals(true);
    playlistBox_->setCurrentRow(row);
    playlistBox_->blockSignals(false);
}

void CCorvidDuoDlg::OnTriggerRow(int row)
{
    if (!state_.recordingLoaded || row < 0 || size_t(row) >= session_.triggerFrames.size())
        return;
    triggerBox_->update();
    session_.ShowFrame(session_.triggerFrames[size_t(row)], state_.recordingKind);
    update();
}

void CCorvidDuoDlg::ToggleTriggerDisplay()
{
    if (!state_.recordingLoaded)
        return;
    auto* button = static_cast<CImgCheckButton*>(Control(1024));
    if (triggerBox_->isVisible()) {
        button->SetOn(false);
        playlistBox_->show();
        triggerBox_->hide();
        return;
    }
    button->SetOn(true);
    playlistBox_->hide();
    triggerBox_->show();
    triggerBox_->blockSignals(true);
    triggerBox_->clear();
    for (const std::string& label : session_.triggerLabels)
        triggerBox_->addItem(QString::fromStdString(label));
    if (session_.triggerLabels.empty())
        triggerBox_->addItem(Utf8(kNoTriggers));
    triggerBox_->blockSignals(false);
    triggerBox_->update();
}

} // namespace corvid
