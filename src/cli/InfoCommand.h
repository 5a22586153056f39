// `corvid info SOURCE [--json]`
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunInfo(const std::vector<std::string>& args);

} // namespace corvid::cli
