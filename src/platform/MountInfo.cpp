/*
 * Parses mountinfo text line by line. Each line is split on spaces, and the varying optional
 * fields are passed over by finding the lone "-" separator. The device numbers and the decoded
 * path fields then go into a MountEntry.
 */
#include "platform/MountInfo.h"

#include <fstream>
#include <sstream>

namespace corvid {

std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        auto isOct = [](char c) { return c >= '0' && c <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size()) {
            if (isOct(field[i + 1]) && isOct(field[i + 2]) && isOct(field[i + 3])) {
                // Three octal digits give the byte: "\040" is 0*64+4*8+0 = 32, a space. A
                // backslash not followed by three octal digits is copied as it is.
                int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
                // Values above octal 377 (255) do not fit in a byte, so the backslash and digits
                // are kept.
                if (v <= 0xFF) {
                    out.push_back(static_cast<char>(v));
                    i += 3;
                    continue;
                }
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

namespace {

std::vector<std::string_view> SplitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    // Runs of spaces count as one separator, so no empty fields appear.
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

bool ParseDevNumbers(std::string_view s, unsigned& major, unsigned& minor) {
    size_t colon = s.find(':');
    // Both sides of the colon must be non-empty, so ":5" and "8:" are rejected.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= s.size()) return false;
    unsigned values[2] = {0, 0};
    std::string_view parts[2] = {s.substr(0, colon), s.substr(colon + 1)};
    for (int k = 0; k < 2; ++k) {
        for (char c : parts[k]) {
            if (c < '0' || c > '9') return false;
            // The check comes before multiplying: the largest result is 100000000*10+9 =
            // 1000000009, below the unsigned maximum, so a long digit run is rejected rather than
            // wrapping.
            if (values[k] > 100000000u) return false;
            values[k] = values[k] * 10 + static_cast<unsigned>(c - '0');
        }
    }
    major = values[0];
    minor = values[1];
    return true;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        auto f = SplitSpaces(line);
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        if (f.size() < 9) continue;
        // The optional fields start at index 6 and their number varies, so the separator is
        // searched for; the fstype and source are the two fields after it.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (dash + 2 >= f.size()) continue;
        MountEntry e;
        if (!ParseDevNumbers(f[2], e.major, e.minor)) continue;
        e.root = DecodeMountField(f[3]);
        e.mountPoint = DecodeMountField(f[4]);
        e.fsType = DecodeMountField(f[dash + 1]);
        e.source = DecodeMountField(f[dash + 2]);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<MountEntry> ReadMountInfo(const std::string& procRoot) {
    std::ifstream in(procRoot + "/self/mountinfo", std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseMountInfo(ss.str());
}

} // namespace corvid
