// The recorder's firmware versions, which it leaves in the card's config folder:
// "version.ini" and "version1.ini" to "version3.ini".
#pragma once

#include <string>

namespace corvid {

// One line per version file, in order: every value that follows an "[INFO]" line
// ("key=value"), each ended by "\n"; a missing file gives an empty line ("\n"), a
// file that cannot be read gives nothing. In version.ini only, a value beginning
// with "DADI_AC_" is shown with "DADI_R_" in its place. An empty root (nothing
// open) gives four empty lines.
std::string ReadFirmwareVersions(const std::string& root);

} // namespace corvid
