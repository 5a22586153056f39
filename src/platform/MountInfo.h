// The mount table of /proc/self/mountinfo, parsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvid {

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // the mounted subtree of the file system ("/" for a whole one)
    std::string mountPoint; // escapes decoded
    std::string fsType;
    std::string source;     // escapes decoded ("/dev/sdb1")
};

// Decodes the octal escapes the kernel writes for blanks and backslashes ("\040").
std::string DecodeMountField(std::string_view field);

// Parses the text of a mountinfo file; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Reads and parses procRoot + "/self/mountinfo"; empty when it cannot be read.
std::vector<MountEntry> ReadMountInfo(const std::string& procRoot);

} // namespace corvid
