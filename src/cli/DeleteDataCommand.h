// corvid delete-data SOURCE [--recordings] [--reset-settings] [--password PIN] [--yes]
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// Exit status: 0 done, 1 failed (reported), 2 usage, 3 refused or not confirmed.
int RunDeleteData(const std::vector<std::string>& args);

} // namespace corvid::cli
