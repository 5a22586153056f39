// The one set of rules for where an export may write: the destination folder, the
// length of the paths it makes, and the characters a folder or a file name may hold.
// The export dialogs and the command-line exports ask here.
#pragma once

#include <cstddef>
#include <string>

namespace corvid {

inline constexpr const char* kExportFolderMissing = "指定したフォルダが存在していません。";
inline constexpr const char* kExportNameTooLong = "ファイル名が長すぎます。";
inline constexpr const char* kExportBadCharacter = "ファイル名に利用できない文字が含まれています。";
inline constexpr const char* kExportBadNumber = "有効な数値を入力してください。";
inline constexpr const char* kExportFileExists = "同じ名前のファイルが存在します。\n上書きしますか?";
inline constexpr const char* kExportErrorCaption = "エラー";

// The longest path an export makes.
inline constexpr size_t kExportPathLimit = 254;

// A byte the file system would refuse or treat as a wildcard: control characters,
// '"', '<', '>', '|', '*', '?'. Separators are allowed (a folder may hold them).
bool IsInvalidPathByte(unsigned char c);
// A byte a file name may not hold: the bytes above and the separators '/' and '\'.
bool IsInvalidNameByte(unsigned char c);

// Whether length characters pass the path limit.
inline bool ExportPathTooLong(size_t length) { return length > kExportPathLimit; }

// The folder's characters: kExportBadCharacter, or "".
std::string ExportFolderCharsProblem(const std::string& folder);
// A file name's characters (an empty name has none to save under): kExportBadCharacter, or "".
std::string ExportNameProblem(const std::string& name);

// The checks of a named export in their order: the folder exists (ExportFolderProblem),
// folder + "/" + name + extra characters fit the limit, the name's characters.
// The first failing check's message, or "".
std::string ExportTargetProblem(const std::string& folder, const std::string& name, size_t extra);

// Whether path names something that is not a directory (an export would replace it).
bool ExportFileExists(const std::string& path);

} // namespace corvid
