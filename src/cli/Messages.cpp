/*
 * Translates the tool's messages between Japanese and English using one fixed table of pairs. The
 * language is chosen once from the locale variables. Tr then looks the given text up in the column
 * opposite that language and returns its partner, or the text unchanged when nothing matches.
 * Lookup compares whole strings, so a call site must pass exactly the table's text, including its
 * newlines and conversions.
 */
#include "cli/Messages.h"

#include <cstdlib>
#include <cstring>

namespace corvid::cli {

namespace {

// Japanese on the left, English on the right. The recorder's own texts come first,
// then the tool's.
constexpr MessagePair kMessages[] = {
    // the recorder's texts
    {"有効なドライブまたはフォルダではありません。", "Not a valid drive or folder."},
    {"有効なSDカードではありません。", "Not a valid SD card."},
    {"パスワードが間違っています。", "The password is wrong."},
    {"指定したフォルダが存在していません。", "The folder does not exist."},
    {"ファイル名が長すぎます。", "The file name is too long."},
    {"ファイル名に利用できない文字が含まれています。", "The file name contains characters that cannot be used."},
    {"有効な数値を入力してください。", "Enter a valid number."},
    {"変換区間の終了時間は\n開始時間より大きくしてください。",
     "The end of the section must be later than its start."},
    {"SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。",
     "The SD card is write-protected.\nTurn its write-protect switch off."},
    {"データのあるSDカード以外を選択してください。",
     "Choose a place that is not on the SD card that holds the data."},
    {"保存先の空き容量が不足しています。", "There is not enough free space at the destination."},
    {"保存先のフォルダは読み取り専用です。", "The destination folder is read-only."},
    {"録画データの削除が完了しました。", "The recorded data have been deleted."},
    {"エラー: %s\n", "error: %s\n"},
    {"エラー: %s: %s\n", "error: %s: %s\n"},
    {"動画変換: %s: 同じ名前のファイルが存在します。(--overwrite で上書きします)\n",
     "movie conversion: %s: a file of the same name exists (--overwrite replaces it)\n"},
    {"ログデータ変換: %s: 同じ名前のファイルが存在します。(--overwrite で上書きします)\n",
     "log data conversion: %s: a file of the same name exists (--overwrite replaces it)\n"},
    {"動画変換: %s\n", "movie conversion: %s\n"},
    {"バックアップデータサイズ %s\n", "backup data size %s\n"},
    // the tool's own texts
    {"corvid: %s: 中止しました\n", "corvid: %s: cancelled\n"},
    {"中止しました", "cancelled"},
    {"SDカードが取り外されました", "the card was removed"},
    {"corvid: %s: ソースを読み取れません (結果 %d)\n", "corvid: %s: the source could not be read (result %d)\n"},
    {"corvid: %s: 記録 %lu は%sリストにありません\n", "corvid: %s: no recording %lu in the %s list\n"},
    {"corvid: %s: 記録を開けません\n", "corvid: %s: the recording could not be opened\n"},
    {"corvid: %s: フレーム %lu は記録のフレーム数 %u を超えています\n",
     "corvid: %s: frame %lu is beyond the recording's %u frames\n"},
    {"corvid: %s: フレーム %u を読み取れません\n", "corvid: %s: frame %u could not be read\n"},
    {"corvid: %s: フレーム %u には画像がありません\n", "corvid: %s: frame %u has no picture\n"},
    {"corvid: %s: 書き込めません\n", "corvid: %s: cannot write\n"},
    {"corvid: %s: 警告: %s\n", "corvid: %s: warning: %s\n"},
    {"corvid %s: 不明なオプション '%s'\n", "corvid %s: unknown option '%s'\n"},
    {"corvid: 不明なコマンド '%s'\n", "corvid: unknown command '%s'\n"},
    {"corvid %s: ソースが複数指定されています\n", "corvid %s: more than one source given\n"},
    {"corvid %s: %s: カードソースを開けません\n", "corvid %s: %s: cannot open the card source\n"},
    {"このカードにはファームウェア情報がありません\n", "no firmware information on this card\n"},
    {"corvid info: %s: 読み取れる記録カードではありません: %s\n",
     "corvid info: %s: not a readable recorder card: %s\n"},
    {"corvid: 書き込みませんでした: このコマンドはカードを変更します。--yes で確認してください (確認する端末がありません)",
     "corvid: not written: this command changes the card; confirm with --yes (no terminal to ask on)"},
    {"corvid %s: %s: カードにパスワードがあります。--password PIN で指定してください\n",
     "corvid %s: %s: the card has a password; give it with --password PIN\n"},
    {"corvid format: %s: 中止しました\n", "corvid format: %s: cancelled\n"},
    {"corvid format: 不明な機種 '%s' (K-21 または K-22)\n", "corvid format: unknown model '%s' (K-21 or K-22)\n"},
    {"corvid: %s: 記録にフレームレートがありません\n", "corvid: %s: the recording offers no frame rate\n"},
    {"corvid: %s: レート %s は選べません。次から選んでください:", "corvid: %s: rate %s is not offered; choose one of:"},
    {"corvid: 描画に使う OpenGL がありません: %s\n", "corvid: no OpenGL for the renderer: %s\n"},
    {"corvid: 字幕のフォントがありません\n", "corvid: no font for the subtitles\n"},
};

// Reads the second character only when the first is 'j', so a one-character value stops at its
// terminator.
bool StartsWithJa(const char* value) { return value[0] == 'j' && value[1] == 'a'; }

} // namespace

// The first variable that is set decides, and later ones are not looked at. Example: with LC_ALL
// unset, LC_MESSAGES=C and LANG=ja_JP.UTF-8 the result is English, because LC_MESSAGES is set and
// does not start with ja.
MessageLanguage LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) return StartsWithJa(v) ? MessageLanguage::Japanese : MessageLanguage::English;
    return MessageLanguage::English;
}

MessageLanguage CurrentLanguage() {
    // A function-local static, so the environment is read on the first call only; later changes to
    // it have no effect.
    static const MessageLanguage language =
        LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return language;
}

// For English the text is matched against the Japanese column, and for Japanese against the
// English one, so a text already in the wanted language passes through unchanged. The scan is
// linear and the first matching pair wins.
const char* TrIn(MessageLanguage language, const char* text) {
    for (const MessagePair& m : kMessages) {
        if (language == MessageLanguage::English && std::strcmp(m.ja, text) == 0) return m.en;
        if (language == MessageLanguage::Japanese && std::strcmp(m.en, text) == 0) return m.ja;
    }
    return text;
}

const char* Tr(const char* text) { return TrIn(CurrentLanguage(), text); }

// The returned string is built from the looked-up pointer, so it does not refer into the argument.
std::string Tr(const std::string& text) { return TrIn(CurrentLanguage(), text.c_str()); }

// Returns the table and sets count to its number of pairs.
const MessagePair* MessageTable(size_t& count) {
    count = std::size(kMessages);
    return kMessages;
}

} // namespace corvid::cli
