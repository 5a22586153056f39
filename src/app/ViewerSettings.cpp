/*
 * Reads and writes the viewer's settings text, where each line is a six-character bracket tag, a
 * tab and a value. Parsing is lenient: unknown lines are skipped, and keys that are missing leave
 * the ViewerSettings fields as they were. Formatting always writes the position, folder, volume,
 * mute and map lines, but writes the two map address lines only when they are not empty. The file
 * functions wrap these two. The folder helpers find the settings folder and the output folder,
 * creating them when needed.
 */
#include "app/ViewerSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvid {

namespace {

// The C runtime's integer conversion: leading blanks, a sign, digits; anything else ends it.
int ToInt(std::string_view text)
{
    std::string copy(text);
    return std::atoi(copy.c_str());
}

// The text from the eighth character on (after the six-character tag and the tab).
std::string_view Value(std::string_view line)
{
    // The tab at index 6 is assumed, not checked. A line of seven characters or fewer gives an
    // empty value.
    return line.size() > 7 ? line.substr(7) : std::string_view{};
}

void ParsePosition(std::string_view line, ViewerSettings& s)
{
    // The numbers follow the ']' and are split at the first three commas, with the fourth taking
    // the rest of the line. For "[WPos]\t10, 20, 800, 600", atoi skips the tab and spaces and
    // gives 10, 20, 800 and 600. Missing fields become 0, yet hasPosition is set anyway.
    size_t start = line.find(']');
    start = start == std::string_view::npos ? line.size() : start + 1;
    int numbers[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        size_t end = i < 3 ? line.find(',', start) : std::string_view::npos;
        if (end == std::string_view::npos)
            end = line.size();
        numbers[i] = ToInt(line.substr(start, end - start));
        start = end < line.size() ? end + 1 : line.size();
    }
    s.hasPosition = true;
    s.left = numbers[0];
    s.top = numbers[1];
    s.width = numbers[2];
    s.height = numbers[3];
}

} // namespace

void ParseViewerSettings(std::string_view text, ViewerSettings& s)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text is split at '\n', and a trailing '\r' is then removed so CRLF files parse the
        // same way.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view tag = line.substr(0, 6);
        if (tag == "[WPos]") {
            ParsePosition(line, s);
        } else if (tag == "[IDir]") {
            s.outputFolder = std::string(Value(line));
        } else if (tag == "[SVol]") {
            // Only an upper bound of 58 is applied here, so a negative volume passes through.
            s.volume = std::min(ToInt(Value(line)), 58);
        } else if (tag == "[Mute]") {
            s.muted = ToInt(Value(line)) != 0;
        } else if (tag == "[GMPV]") {
            int v = ToInt(Value(line));
            // A stored value of 2 also sets the flag, but FormatViewerSettings writes mapFlags &
            // 1, so it is saved back as 1.
            s.mapFlags = (v == 1 || v == 2) ? 1 : 0;
        } else if (tag == "[MapT]") {
            s.tileUrl = std::string(Value(line));
        } else if (tag == "[MapC]") {
            s.checkHost = std::string(Value(line));
        }
    }
}

std::string FormatViewerSettings(const ViewerSettings& s)
{
    char buffer[160];
    std::string out;
    std::snprintf(buffer, sizeof buffer, "[WPos]\t%d, %d, %d, %d\n", s.left, s.top, s.width, s.height);
    out += buffer;
    out += "[IDir]\t" + s.outputFolder + "\n";
    std::snprintf(buffer, sizeof buffer, "[SVol]\t%d\n[Mute]\t%d\n[GMPV]\t%d\n", s.volume,
                  s.muted ? 1 : 0, s.mapFlags & 1);
    out += buffer;
    if (!s.tileUrl.empty())
        out += "[MapT]\t" + s.tileUrl + "\n";
    if (!s.checkHost.empty())
        out += "[MapC]\t" + s.checkHost + "\n";
    return out;
}

bool StoredPositionApplies(const ViewerSettings& s, int virtualWidth, int virtualHeight)
{
    // Width and height are not checked. A left or top of 0 or below rejects the stored position,
    // as does a value at or beyond the virtual screen size.
    return s.hasPosition && s.left < virtualWidth && s.top < virtualHeight && s.left > 0 && s.top > 0;
}

bool LoadViewerSettings(const std::string& path, ViewerSettings& settings)
{
    // A file that cannot be opened returns false and leaves the settings untouched. The whole file
    // is read in binary mode, so any '\r' reaches the parser, which removes it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    ParseViewerSettings(text.str(), settings);
    return true;
}

bool SaveViewerSettings(const std::string& path, const ViewerSettings& settings)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << FormatViewerSettings(settings);
    // Success means the stream is still good after the text has been flushed.
    return static_cast<bool>(out.flush());
}

std::string SettingsFolder()
{
    std::string base;
    // XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise HOME plus "/.config" is
    // used, and without HOME the current directory. A failure to create the folder is ignored, and
    // the path is returned regardless.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    std::string folder = base + "/Orvane/Corvid Mono";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string ResolveOutputFolder(const std::string& current, const std::string& documentsFolder)
{
    std::error_code ec;
    // An existing current folder is kept. Otherwise, both folder levels are created under the
    // documents folder, ignoring errors, and the result always ends with '/'. A '/' is also added
    // after the documents path when it lacks one, including when it is empty.
    if (!current.empty() && std::filesystem::exists(current, ec))
        return current;
    std::filesystem::path documents(documentsFolder);
    std::filesystem::create_directory(documents / "Orvane", ec);
    std::filesystem::create_directory(documents / "Orvane" / "Corvid Mono", ec);
    std::string folder = documentsFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "Orvane/Corvid Mono/";
}

} // namespace corvid
