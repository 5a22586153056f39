/*
 * Runs the dialog's save as numbered steps, each of which can end it early with a SaveReport that
 * carries an outcome and a reason. First it refuses view-only and unsupported cards, a model that
 * was chosen but not applied, and a dialog with no changes. Then it checks the password and the
 * ID, asks for confirmation, and may offer a backup and the deletion of recorded data. It writes
 * the header and parameter records only when record-held values changed, and finally writes or
 * removes time.ini and selfadj.ini. DialogResult turns the outcome into the dialog's return code,
 * and ConfirmCancel asks before edits are thrown away.
 */
#include "tools/ConfigSave.h"

#include "platform/TextEncoding.h"
#include "recording/CardPassword.h"
#include "recording/HeaderChoices.h"
#include "recording/HeaderWriter.h"
#include "tools/CardPasswordCheck.h"
#include "tools/SelfAdjIni.h"
#include "tools/TimeIni.h"

namespace corvid {

namespace {

namespace tx = settings_text;

// Builds a report whose flags stay at their defaults; only the outcome and reason are set.
SaveReport Report(SaveOutcome outcome, std::string reason = {}) {
    SaveReport r;
    r.outcome = outcome;
    r.reason = std::move(reason);
    return r;
}

// The recording method (bits 0-1) or the history time and frame rate (bits 13-15)
// changed: the recorded data no longer fit the areas and must go.
bool NeedsDeletion(uint32_t w, uint32_t loaded) {
    // The mask is 0xE003, covering bits 0-1 and 13-15. A new history frame rate (bit 15) therefore
    // forces deletion, but a new frame rate in bits 4-7 does not.
    constexpr uint32_t kMask = 0x3u | (0x7u << 13);
    return (w & kMask) != (loaded & kMask);
}

// Step 4: the password entry.
bool CheckPassword(const CConfigLogic& logic, IUserPrompt& prompt, IConfigSaveHost& host, std::string& reason) {
    // An empty entry means no password. The user is asked only when the card had one, and
    // declining that question stops the save.
    const std::string& text = logic.controls.password.text;
    if (text.empty()) {
        if (!logic.loadedPassword.empty() &&
            !prompt.Ask(tx::kPasswordCaption, tx::kPasswordCleared, /*okCancel=*/false)) {
            reason = "the password was not cleared";
            return false;
        }
        return true;
    }
    // SetText allows at most four digits, so the value is at most 9999; "0999" gives 999 and is
    // refused.
    if (PasswordValue(text) < 1000) {
        prompt.Tell(tx::kErrorCaption, tx::kPasswordRange);
        reason = "the password must lie within 1000-9999";
        return false;
    }
    // An unchanged password needs no second entry. A new one must be typed again through the host,
    // and closing that prompt stops the save.
    if (text != logic.loadedPassword) {
        const std::optional<std::string> again = host.AskPassword(tx::kPasswordAgain);
        if (!again) {
            reason = "the new password was not confirmed";
            return false;
        }
        // The comparison is made on the password code derived from the new password, not on the
        // raw text.
        if (!ConfirmsPassword(*again, text)) {
            prompt.Tell(tx::kErrorCaption, tx::kPasswordWrong);
            reason = "the confirmation does not match the new password";
            return false;
        }
    }
    return true;
}

// Step 9: one config file; false stops the save.
bool ConfigStep(ConfigFileResult r, IUserPrompt& prompt, const char* what, std::string& reason) {
    // A write-protected card gets a message box here. Any other failure only fills the reason, and
    // the caller stops the save.
    if (r == ConfigFileResult::Ok) return true;
    if (r == ConfigFileResult::WriteProtected) {
        prompt.Tell(tx::kCaption, tx::kWriteProtected);
        reason = std::string("the card is write-protected (") + what + ")";
    } else {
        reason = std::string("cannot write ") + what;
    }
    return false;
}

} // namespace

// Saved and Unchanged both give 1, Cancelled gives 2, and Stopped or any other outcome gives 0.
int SaveReport::DialogResult() const {
    switch (outcome) {
    case SaveOutcome::Saved:
    case SaveOutcome::Unchanged: return 1;
    case SaveOutcome::Cancelled: return 2;
    default: return 0;
    }
}

// The new password is turned into its code, and the typed text is verified against that code.
bool ConfirmsPassword(const std::string& typed, const std::string& newPassword) {
    return VerifyPassword(typed, PasswordCode(PasswordValue(newPassword)));
}

// Edits state.header1 and state.params1 in place. header2 and params2 follow only after a
// successful write.
SaveReport SaveConfig(CConfigLogic& logic, CCardDevice& device, CardHeaderState& state, IUserPrompt& prompt,
                      IConfigSaveHost& host) {
    SettingsControls& c = logic.controls;
    if (logic.inputs.viewOnly) return Report(SaveOutcome::Stopped, "a backup folder cannot be saved to");
    if (logic.Unsupported()) {
        prompt.Tell(tx::kCaption, tx::kUnsupportedSettings);
        return Report(SaveOutcome::Stopped, "the card's model is not supported");
    }

    // 1. A model chosen in 21002 counts only after "機種変更を実行".
    if (c.model.selection != logic.ModelIndex()) {
        const std::string chosen = c.model.selection == 0 ? "K-21" : "K-22";
        prompt.Tell(tx::kCaption, chosen + tx::kModelNotApplied);
        c.model.selection = logic.ModelIndex();
        return Report(SaveOutcome::Stopped, "the chosen model was not applied");
    }

    // 2-3.
    const uint32_t w = logic.ChoiceWord();
    const uint32_t s = logic.SensitivityWord();
    if (!logic.IsChanged()) return Report(SaveOutcome::Unchanged);

    std::string reason;
    // 4.
    if (!CheckPassword(logic, prompt, host, reason)) return Report(SaveOutcome::Stopped, reason);

    // 5. The ID field holds 24 CP932 bytes.
    const std::optional<std::string> id = Utf8ToCp932(c.cardId.text);
    // An empty optional means a character has no CP932 form; otherwise the limit is kCardIdBytes
    // bytes.
    if (!id || id->size() > kCardIdBytes) {
        prompt.Tell(tx::kErrorCaption, tx::kCardIdTooLong);
        return Report(SaveOutcome::Stopped, id ? "the SD card ID is longer than 24 bytes"
                                               : "the SD card ID holds characters CP932 cannot store");
    }

    // 6.
    if (!prompt.Ask(tx::kCaption, tx::kConfirmSave, false)) return Report(SaveOutcome::Stopped, "not confirmed");

    // 7.
    bool deleteData = false;
    // Only a card that still holds recordings, with a changed method or history setting, reaches
    // these questions. Yes needs the backup to return 1, No skips the backup, and both then ask
    // whether the data may go.
    if (logic.inputs.hasRecordedData && NeedsDeletion(w, logic.loadedChoices)) {
        const PromptAnswer a = prompt.AskButtons(tx::kCaption, tx::kBackupFirst, PromptButtons::YesNoCancel);
        if (a == PromptAnswer::Cancel) return Report(SaveOutcome::Stopped, "not confirmed");
        if (a == PromptAnswer::Yes && host.RunBackup() != 1)
            return Report(SaveOutcome::Cancelled, "the backup was not made");
        if (!prompt.Ask(tx::kCaption, tx::kDataWillGo, false))
            return Report(SaveOutcome::Stopped, "the recorded data were not to be deleted");
        deleteData = true;
    }

    // Stays Saved when only the config files change and nothing is written to the card's records.
    SaveReport report = Report(SaveOutcome::Saved);
    // 8.
    if (logic.RecordsChanged()) {
        CCardHeader& h = state.header1;
        // Fails before anything is written, so the card is unchanged.
        if (!ApplyHeaderChoices(h, w, s, c.cardId.text, c.password.text, logic.ModelIndex())) {
            // The areas cannot be laid out on this header: nothing is written.
            prompt.Tell(tx::kCaption, tx::kWriteFailed);
            return Report(SaveOutcome::Cancelled, "the recording areas cannot be laid out");
        }
        // The generation is bumped only when the user agreed to delete the recorded data.
        if (deleteData) BumpGeneration(h);
        // A method change can make the header announce a parameter record the card
        // did not have; it gets the values the choices give it.
        const size_t n = h.paramCount.Get();
        // The parameter list only grows: new entries take default values, records beyond n are
        // kept, and every entry gets the choices.
        if (state.params1.size() < n) state.params1.resize(n);
        for (CRecordParams& p : state.params1) ApplyChoices(p, w, s);
        state.paramCount = uint8_t(n);
        const uint8_t r = WriteHeader(device, state);
        if (r == kWriteProtected) {
            prompt.Tell(tx::kCaption, tx::kWriteProtected);
            return Report(SaveOutcome::Stopped, "the card is write-protected");
        }
        if (r != kWriteOk) {
            prompt.Tell(tx::kCaption, tx::kWriteFailed);
            return Report(SaveOutcome::Cancelled, "writing the card failed");
        }
        // The second copies mirror the first only after the write succeeded.
        state.header2 = state.header1;
        state.params2 = state.params1;
        report.recordsWritten = true;
        report.dataDeleted = deleteData;
    }

    // 9.
    const std::string root = logic.inputs.WritableConfigRoot();
    // Without a writable config folder the two boxes cannot be changed (the logic
    // greys them), so there is nothing to write or remove.
    if (!root.empty()) {
        // A ticked box writes the pickers' date-time; an unticked one removes the file.
        const ConfigFileResult t =
            c.setDateTime.checked ? WriteTimeIni(root, c.dateTime) : RemoveTimeIni(root);
        if (!ConfigStep(t, prompt, kTimeIniName, reason)) {
            // Any records written above stay written: recordsWritten remains true while the
            // outcome becomes Stopped.
            report.outcome = SaveOutcome::Stopped;
            report.reason = reason;
            return report;
        }
        const ConfigFileResult a = c.selfAdjust.checked ? CreateSelfAdjIni(root) : RemoveSelfAdjIni(root);
        if (!ConfigStep(a, prompt, kSelfAdjIniName, reason)) {
            report.outcome = SaveOutcome::Stopped;
            report.reason = reason;
            return report;
        }
    }
    // 10.
    return report;
}

// No question when nothing could be saved (view-only or a header model code other than the two) or
// nothing changed; otherwise the user's answer decides.
bool ConfirmCancel(const CConfigLogic& logic, IUserPrompt& prompt) {
    if (logic.inputs.viewOnly || logic.cardModel < 0 || !logic.IsChanged()) return true;
    return prompt.Ask(tx::kCaption, tx::kDiscardChanges, false);
}

} // namespace corvid
