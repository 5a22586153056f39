// The recorder's firmware versions, which it leaves in the card's config folder:
// "version.ini" and "version1.ini" to "version3.ini".
#pragma once

#include <string>

#include "card/ConfigFiles.h"

namespace corvid {

// One line per version file, in order: every value that follows an "[INFO]" line
// ("key=value"), each ended by "\n"; a missing file gives an empty line ("\n"), a
// file that cannot be read gives nothing. In version.ini only, a value beginning
// with "DADI_AC_" is shown with "DADI_R_" in its place. No config files (nothing
// open) give four empty lines.
std::string ReadFirmwareVersions(const IConfigFiles* files);

// Whether the firmware text holds any version (not only empty lines).
bool HasFirmwareVersions(const std::string& text);

// Shown instead of empty lines when no version file gave a value.
inline constexpr const char* kNoFirmwareInfo = "このカードにはファームウェア情報がありません。";
inline constexpr const char* kNoFirmwareSource = "カードまたはバックアップフォルダが開かれていません。";

} // namespace corvid
