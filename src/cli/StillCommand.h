// corvid still: saves the shown frame, or a series of frames, of a recording as
// 1920 × 960 JPEG pictures drawn through the sphere view (headless OpenGL).
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunStill(const std::vector<std::string>& args);

} // namespace corvid::cli
