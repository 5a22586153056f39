#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// corvid search SOURCE --index I [--speed KMH] [--accel-x G] [--accel-y G] [--accel-z G] [--json]
int RunSearch(const std::vector<std::string>& args);

} // namespace corvid::cli
