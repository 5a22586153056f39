// corvid version-info SOURCE
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// Prints the firmware version lines of the card's config folder (or a backup
// folder's). Exit status 0, 2 for usage.
int RunVersionInfo(const std::vector<std::string>& args);

} // namespace corvid::cli
