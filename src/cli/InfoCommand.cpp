#include "cli/InfoCommand.h"

#include <cstdio>

namespace corvid::cli {

int RunInfo(const std::vector<std::string>& args) {
    std::fprintf(stderr, "corvid info: not available yet\n");
    return 1;
}

} // namespace corvid::cli
