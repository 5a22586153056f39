// `corvid backup SOURCE --out DIR (--all | --select LIST:N[,N...] ...) [--json]`
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunBackup(const std::vector<std::string>& args);

} // namespace corvid::cli
