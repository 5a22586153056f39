// The main window's card tools: record settings (371, button 8008), the card format
// (370) and the version information (390). After a save, a format or a deletion the
// open card's lists are read again.
#include "app/CorvidDuoDlg.h"

#include "card/CardDevice.h"
#include "card/Formatter.h"
#include "card/SDFormatDLG.h"
#include "card/SourceConfigFiles.h"
#include "tools/CardPasswordCheck.h"
#include "tools/ConfigDLG.h"
#include "tools/PasswdDLG.h"
#include "tools/VersionDLG.h"
#include "ui/QtUserPrompt.h"
#include "ui/UserNotice.h"

namespace corvid {

namespace {

constexpr const char* kChooseCard = "SDカードを選択してください";
constexpr const char* kErrorCaption = "エラー";
// The backup tool button: the backup dialog runs through its command.
constexpr int kBackupButton = 8005;

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// A card was picked and read (its lists may be empty, which leaves the source
// counted as not open, but the card is still the window's).
static bool HasCard(const CMainViewModel& model)
{
    return model.state.sourceIsCard && !model.sourcePath.empty();
}

void CCorvidDuoDlg::ReloadSource()
{
    if (model_.sourcePath.empty())
        return;
    // The same card is not asked for its password again.
    SourcePick pick;
    pick.code = kPickUsable;
    pick.path = model_.sourcePath;
    pick.isCard = model_.state.sourceIsCard;
    OpenPick(pick);
}

void CCorvidDuoDlg::RecordSettingsCommand()
{
    if (model_.state.recordingLoaded)
        CloseRecording();
    CQtUserPrompt boxes(this);
    IUserPrompt& prompt = toolPrompt ? *toolPrompt : boxes;

    CConfigDLG dialog(this);
    dialog.prompt = &prompt;
    dialog.runPasswordDialog = runPasswordDialog;
    dialog.beforeJob = beforeJob;
    dialog.formatStarted = [this] { model_.state.removalNoticeShown = true; };
    dialog.runBackup = [this]() -> uint8_t {
        backupOutcome = 0;
        OnCommand(kBackupButton);
        return uint8_t(backupOutcome);
    };
    if (runFormatDialog)
        dialog.runFormatDialog = runFormatDialog;

    ConfigInputs inputs;
    if (model_.state.model == kModelK21 || model_.state.model == kModelK22)
        inputs.modelOverride = model_.state.model;
    bool openCard = false;
    if (model_.state.sourceOpen && !model_.state.sourceIsCard) {
        // A backup folder: its settings are shown, nothing can be written.
        dialog.LoadView(session_.source.header, inputs);
    } else {
        std::string path;
        if (HasCard(model_)) {
            path = model_.sourcePath;
            openCard = true;
        } else {
            if (chooseFolder(kChooseCard, path) != 1)
                return;
            CCardDevice probe;
            probe.isDrive = true;
            if (!probe.Open(path)) {
                notice_.Show(Utf8(kErrorCaption), Utf8(kNotValidCard));
                return;
            }
            const uint64_t size = probe.DiskSize;
            probe.Close();
            if (size < kMinCardBytes) {
                notice_.Show(Utf8(kErrorCaption), Utf8(kMsgCapacity));
                return;
            }
            CPasswdDLG password(this);
            const uint8_t check = CheckCardPassword(path, password.codes);
            if (check == kPasswordNoCard) {
                notice_.Show(Utf8(kErrorCaption), Utf8(kNotValidCard));
                return;
            }
            if (check == kPasswordSet) {
                if (runPasswordDialog(password) != 1)
                    return;
                if (!password.Verify()) {
                    notice_.Show(Utf8(kErrorCaption), Utf8(kPasswordWrong));
                    return;
                }
            }
        }
        if (!dialog.LoadCard(path, inputs)) {
            notice_.Show(Utf8(kErrorCaption), Utf8(kNotValidCard));
            return;
        }
    }
    const int result = runConfigDialog ? runConfigDialog(dialog) : dialog.DoModal();
    // A save, or a format or deletion run from the dialog, changed the card.
    if (openCard && (result == 1 || dialog.CardChanged()))
        ReloadSource();
}

void CCorvidDuoDlg::FormatCardCommand()
{
    if (model_.state.model == kModelNone)
        return; // greyed: no model chosen
    if (model_.state.recordingLoaded)
        CloseRecording();
    CQtUserPrompt boxes(this);
    IUserPrompt& prompt = toolPrompt ? *toolPrompt : boxes;
    std::string path;
    const bool openCard = HasCard(model_);
    if (openCard)
        path = model_.sourcePath;
    else if (chooseFolder(kChooseCard, path) != 1)
        return;

    CSDFormatDLG dialog(this);
    dialog.prompt = &prompt;
    dialog.beforeJob = beforeJob;
    dialog.formatStarted = [this] { model_.state.removalNoticeShown = true; };
    dialog.setMainTitle = [this](const QString& title) {
        SetTitle(title.isEmpty() ? WindowTitle(model_.state.model) : title.toStdString());
    };
    dialog.Setup(path, model_.state.model);
    const int result = runFormatDialog ? runFormatDialog(dialog) : dialog.DoModal();
    if (openCard && result == 1)
        ReloadSource();
}

void CCorvidDuoDlg::VersionInfoCommand()
{
    CVersionDLG dialog(this);
    const bool picked = !model_.sourcePath.empty();
    dialog.Setup(OpenSourceConfigFiles(model_.sourcePath, model_.state.sourceIsCard).get(), picked);
    if (runVersionDialog)
        runVersionDialog(dialog);
    else
        dialog.DoModal();
}

} // namespace corvid
