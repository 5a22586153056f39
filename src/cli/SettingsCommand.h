// `corvid settings SOURCE [--json]` and
// `corvid settings SOURCE --set NAME=VALUE ... [--yes] [--password PIN]`
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunSettings(const std::vector<std::string>& args);

} // namespace corvid::cli
