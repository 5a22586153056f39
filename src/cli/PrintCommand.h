// corvid print: the printout of frames of a recording as a PDF file.
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunPrint(const std::vector<std::string>& args);

} // namespace corvid::cli
