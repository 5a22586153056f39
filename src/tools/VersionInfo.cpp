/*
 * Collects the recorder's firmware version strings from up to four version files into one
 * newline-separated text. Each file is read through IConfigFiles. Every line after an "[INFO]"
 * header gives one value, namely the part after '='. HasFirmwareVersions then tells whether that
 * text holds anything but line breaks.
 */
#include "tools/VersionInfo.h"

#include <sstream>

namespace corvid {

namespace {

bool GetLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back(); // a file written on Windows
    return true;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

} // namespace

std::string ReadFirmwareVersions(const IConfigFiles* files) {
    static const char* const kFiles[] = {"version.ini", "version1.ini", "version2.ini", "version3.ini"};
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // A missing file, or no files at all, still adds an empty line, keeping one line per file.
        // A file that exists but cannot be read adds nothing.
        if (!files || !files->Exists(kFiles[i])) {
            out += "\n";
            continue;
        }
        const std::optional<std::string> text = files->Read(kFiles[i]);
        if (!text) continue;
        std::istringstream in(*text);
        std::string line;
        while (GetLine(in, line)) {
            if (line.compare(0, 6, "[INFO]") != 0) continue;
            std::string value;
            // An "[INFO]" on the last line ends the scan of that file.
            if (!GetLine(in, value)) break;
            const size_t eq = value.find('=');
            // Only in version.ini, and only when the value starts with "DADI_AC_" right after '='.
            // Then every occurrence in the line is replaced, so "FW=DADI_AC_1.2" becomes
            // "FW=DADI_R_1.2".
            if (i == 0 && eq != std::string::npos && value.compare(eq + 1, 8, "DADI_AC_") == 0)
                ReplaceAll(value, "DADI_AC_", "DADI_R_");
            const size_t at = value.find('=');
            // A line with no '=' is shown whole.
            out += (at == std::string::npos ? value : value.substr(at + 1)) + "\n";
        }
    }
    return out;
}

bool HasFirmwareVersions(const std::string& text) {
    // For example, "\n\n\n\n" (four missing files) gives false.
    return text.find_first_not_of("\r\n") != std::string::npos;
}

} // namespace corvid
