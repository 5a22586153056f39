// The log dialog's decisions without a window: the checks and the question of its
// start button, and what is said when the written file cannot be opened.
#pragma once

#include <string>

#include "tools/UserPrompt.h"

namespace corvid {

inline constexpr const char* kKmlOpenFailed = "Google Earthを起動できませんでした。";
inline constexpr const char* kKmlOpenCaption = "警告";
// Said after kKmlOpenFailed when the desktop has no program for ".kml" files.
inline constexpr const char* kKmlNoHandler =
    "「.kml」ファイルを開くプログラムが登録されていません。\nGoogle Earth等をインストールしてください。";

struct KmlStartInput {
    std::string folder;
    std::string fileName;   // without ".kml"
    // The typed values (or spin positions) of the three fields; a field that is not
    // a number holds -1.
    int density = 10;
    int width = 5;
    int transparency = 100;
};

// The document's path: folder + "/" + name + ".kml".
std::string KmlPath(const std::string& folder, const std::string& name);

// The start button's checks in their order: the folder, replacing an existing file,
// the path's length, the name's characters, the three values. Messages and the
// question go to `prompt`; true when the conversion may begin.
bool KmlStartAllowed(const KmlStartInput& input, IUserPrompt& prompt);

// The text shown when the written file could not be opened: the failure, and why
// when no program is registered for ".kml".
std::string KmlOpenFailureText(bool handlerKnown);

} // namespace corvid
