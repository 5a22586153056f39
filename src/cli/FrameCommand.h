// `corvid frame SOURCE --list continuous|event|history --index I --frame F [--json]
//  [--picture OUT.png|OUT.ppm]`
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunFrame(const std::vector<std::string>& args);

} // namespace corvid::cli
