// The main window's open flow: picking a source, the password, the list-load job and
// the first list shown.
#include "app/CorvidDuoDlg.h"

#include "app/ListsPanel.h"
#include "app/PicturePanel.h"
#include "app/RecordingLists.h"
#include "jobs/AnalyseJob.h"
#include "jobs/ComProgDLG.h"
#include "tools/CardPasswordCheck.h"
#include "tools/PasswdDLG.h"
#include "ui/RecordingList.h"
#include "ui/UserNotice.h"

namespace corvid {

namespace {

constexpr const char* kSourcePrompt = "SDカードまたは、バックアップフォルダを選択してください";
constexpr const char* kNotValidSource = "有効なドライブまたはフォルダではありません。";
// These tool buttons are enabled from the model once a source has opened. Each is looked up by its
// control id, so every id here must name an existing control.
constexpr int kToolButtonsNeedingSource[] = {1070, 8002, 8003, 8004, 8005, 8006, 8008};

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

void CCorvidDuoDlg::OpenCommand()
{
    // The playback timer and the sound stop here once they exist.
    const SourcePick pick = ChooseSource(chooseFolder, kSourcePrompt);
    OpenPick(pick);
}

void CCorvidDuoDlg::OpenPath(const std::string& path)
{
    // This skips the chooser. The callback hands back the given path and returns 1, the code a
    // confirmed choice gives, so ChooseSource still judges the path.
    OpenPick(ChooseSource(
        [&path](const std::string&, std::string& chosen) {
            chosen = path;
            return 1;
        },
        kSourcePrompt));
}

void CCorvidDuoDlg::OpenPick(const SourcePick& pick)
{
    // A cancel leaves the window as it was. Any other unusable pick shows an error and resets to
    // no source.
    if (pick.code == kPickCancelled)
        return;
    if (pick.code != kPickUsable) {
        notice_.Show(QStringLiteral("エラー"), Utf8(kNotValidSource));
        ResetToNoSource();
        return;
    }
    // Only picks that the model marks for a password check reach this. A medium reported as no
    // card resets. A set password needs the dialog accepted (1) and verified, but a dismissed
    // dialog returns without resetting.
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

    model_.state.removalNoticeShown = false;
    // The earlier open state is kept so that a failed list load can restore it before
    // ResetToNoSource runs.
    const bool wasOpen = model_.state.sourceOpen;
    CloseRecording();
    session_.CloseAll();
    model_.playlist.clear();
    model_.state.viewMode = kViewModeDrag;

    PickSource(session_.source, pick.path);
    WatchCard(pick);
    session_.source.isCard = pick.isCard ? 1 : 0;
    session_.source.header.isCard = session_.source.isCard;
    CListLoadJob job(session_);
    int result = 0;
    {
        // The progress dialog sits in its own scope, so it is gone before the result is acted on.
        CComProgDLG progress(this);
        progress.SetupListLoad(job, pick.isCard);
        result = RunUnderProgress(progress);
    }
    // Any result other than 1 fails the open. Only an unsupported model gets its own notice.
    if (result != 1) {
        if (result == kAnalyseUnsupportedModel)
            notice_.Show(QStringLiteral("エラー"), Utf8(kNotValidSource));
        model_.state.sourceOpen = wasOpen;
        ResetToNoSource();
        return;
    }

    // The model takes the pick, the header's model code and the three list counts, and returns the
    // kind of list to show first. The lists panel then opens that list.
    const uint8_t first = model_.SourceOpened(
        pick, static_cast<uint8_t>(session_.source.header.header1.modelCode.Get()),
        session_.source.Count(kKindContinuous), session_.source.Count(kKindEvent), session_.source.Count(kKindHistory));
    controls_.ShowGroup(ControlGroup::Lists, true);
    for (ControlGroup group : {ControlGroup::Playback, ControlGroup::Night, ControlGroup::Picture,
                               ControlGroup::History, ControlGroup::Map})
        controls_.ShowGroup(group, false);
    map_->ShowPlaceholder();
    picture_->ShowBackground();
    lists_->SourceOpened(first);
    // Only K21 and K22 give the title a model. Any other model falls back to kModelNone.
    SetTitle(WindowTitle(model_.state.model == kModelK21 || model_.state.model == kModelK22 ? model_.state.model : kModelNone));
    // The meters' placeholders are set here once the meters exist.
    model_.ListsShown(lists_->RecordingList()->RowCount());
    // Damage is said once, after the lists are shown.
    if (const std::string damage = DamageNoticeText(session_.source.warnings); !damage.empty())
        notice_.Show(QStringLiteral("Corvid Mono"), QString::fromStdString(damage));
    // Each button's state comes from ToolEnabled, now that the model holds the new source.
    for (int id : kToolButtonsNeedingSource)
        Control(id)->setEnabled(model_.ToolEnabled(id));
    // The map runs its own open step last, after the lists and buttons are set.
    map_->SourceOpened();
    update();
}

} // namespace corvid
