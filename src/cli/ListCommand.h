// `corvid list SOURCE [--json]`
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunList(const std::vector<std::string>& args);

} // namespace corvid::cli
