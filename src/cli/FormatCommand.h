// corvid format TARGET (--quick|--full) [--keep-settings] [--model K-21|K-22] [--yes]
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// Exit status: 0 formatted, 1 the format failed (reported), 2 usage, 3 refused
// before anything was written (safety rules, not confirmed, quick format not
// possible).
int RunFormat(const std::vector<std::string>& args);

} // namespace corvid::cli
