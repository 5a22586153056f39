// The viewer's own settings file "pcsw.ini": one line per setting, the tag, a tab and
// the value, read back with the same lenient rules the viewer has always used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvid {

struct ViewerSettings {
    // "[WPos]": window left, top, width, height in screen pixels.
    bool hasPosition = false;
    int left = 0, top = 0, width = 0, height = 0;
    std::string outputFolder; // "[IDir]"
    int volume = 33;          // "[SVol]": 8..58 when written; read with only the upper limit
    bool muted = false;       // "[Mute]"
    uint8_t mapFlags = 1;     // "[GMPV]": bit 0, the user wants the map
    // The map's servers, written only when set (an organisation's own): "[MapT]" the
    // tile address template ({z}, {x}, {y}), "[MapC]" the host ("host" or "host:port")
    // of the connectivity check.
    std::string tileUrl;
    std::string checkHost;
};

// Applies the lines of a "pcsw.ini" text to `settings`; unknown lines are skipped and
// missing lines leave the values as they were.
void ParseViewerSettings(std::string_view text, ViewerSettings& settings);

// The five lines in their order: [WPos], [IDir], [SVol], [Mute], [GMPV]; then [MapT]
// and [MapC] when they are set.
std::string FormatViewerSettings(const ViewerSettings& settings);

// A stored position is applied only when it lies on the virtual screen and is not at
// or beyond its top or left edge.
bool StoredPositionApplies(const ViewerSettings& settings, int virtualWidth, int virtualHeight);

// File forms: a missing file leaves the defaults; a file that cannot be written is skipped.
bool LoadViewerSettings(const std::string& path, ViewerSettings& settings);
bool SaveViewerSettings(const std::string& path, const ViewerSettings& settings);

// "$XDG_CONFIG_HOME/Orvane/Corvid Mono" (or "~/.config/..."), where "pcsw.ini" and
// "pcdv.dat" live; created when missing.
std::string SettingsFolder();
inline constexpr const char* kViewerSettingsFile = "pcsw.ini";
inline constexpr const char* kViewStateFile = "pcdv.dat";

// The output folder to use: `current` when it names an existing path, else the
// documents folder + "/Orvane/Corvid Mono/", created with its parent when missing.
std::string ResolveOutputFolder(const std::string& current, const std::string& documentsFolder);

} // namespace corvid
