// Saving the record settings ("SDカードへ保存"): checks the entries, asks the
// user, applies the choices to the header and parameter records, writes them to
// both of their places on the card, and writes or removes "config/time.ini" and
// "config/selfadj.ini" below the card's FAT mount point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "card/CardDevice.h"
#include "recording/CardHeaderState.h"
#include "tools/ConfigLogic.h"
#include "tools/UserPrompt.h"

namespace corvid {

// Texts of the save sequence.
namespace settings_text {
inline constexpr const char* kModelNotApplied =
    "用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。";
inline constexpr const char* kPasswordCaption = "パスワード";
inline constexpr const char* kErrorCaption = "エラー";
inline constexpr const char* kPasswordCleared = "パスワードがクリアされます。\nよろしいですか？";
inline constexpr const char* kPasswordRange = "パスワードは1000～9999の範囲で入力してください。";
inline constexpr const char* kPasswordAgain =
    "パスワードが変更されています。\n確認のためもう一度パスワードを入力してください。";
inline constexpr const char* kPasswordWrong = "パスワードが間違っています。";
inline constexpr const char* kCardIdTooLong =
    "SDカードIDは24文字以内(マルチバイト文字では12文字以内)で入力してください。";
inline constexpr const char* kConfirmSave = "設定変更します。\nSDカードに保存しますか？";
inline constexpr const char* kBackupFirst = "設定が変更されたためデータを削除します。バックアップしますか？";
inline constexpr const char* kDataWillGo = "録画データが削除されます。続行しますか？";
inline constexpr const char* kWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
inline constexpr const char* kWriteFailed = "SDカードへの書き込みに失敗しました。";
inline constexpr const char* kDiscardChanges = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";
inline constexpr const char* kUnsupportedSettings =
    "設定が非対応の機種です。\nCorvidが最新のバージョンかどうか確認してください。";
} // namespace settings_text

// SD card ID limit in CP932 bytes.
inline constexpr size_t kCardIdBytes = 24;

// What the save sequence needs from its surroundings besides questions and messages.
struct IConfigSaveHost {
    virtual ~IConfigSaveHost() = default;
    // The password dialog showing prompt: the text typed, or nullopt when cancelled.
    virtual std::optional<std::string> AskPassword(const std::string& prompt) = 0;
    // Backs the card's recordings up before they are deleted (a list load unless
    // the lists are loaded, then the backup dialog); the backup's result, 1 = made.
    virtual uint8_t RunBackup() = 0;
};

enum class SaveOutcome : uint8_t {
    Saved,       // written; the dialog ends with 1 and the main window reloads the card
    Unchanged,   // nothing changed: the dialog ends with 1 without writing
    Stopped,     // a check failed or the user said no: the dialog stays open
    Cancelled,   // the dialog closes as cancelled (2)
};

struct SaveReport {
    SaveOutcome outcome = SaveOutcome::Stopped;
    bool recordsWritten = false;
    bool dataDeleted = false;          // the generation was advanced
    // For stops and cancels: a short English reason (the user has already been
    // told in Japanese where the dialog tells anything).
    std::string reason;

    // 1 (saved or unchanged), 2 (cancelled), 0 (the dialog stays open).
    int DialogResult() const;
};

// Runs the save sequence on the dialog's state and its private copy of the
// header state; the device must be open for writing the card.
SaveReport SaveConfig(CConfigLogic& logic, CCardDevice& device, CardHeaderState& state, IUserPrompt& prompt,
                      IConfigSaveHost& host);

// Cancel: true when the dialog may close (view-only, an unsupported card model,
// nothing changed, or the user agrees to drop the changes).
bool ConfirmCancel(const CConfigLogic& logic, IUserPrompt& prompt);

// Whether a re-typed password confirms the new one: its value (leading digits,
// modulo 65536) must give the new password's stored code, and a value within
// 1000-9999 must be typed with exactly four characters.
bool ConfirmsPassword(const std::string& typed, const std::string& newPassword);

} // namespace corvid
