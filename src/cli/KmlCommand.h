#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// corvid kml SOURCE --list L --index I --out DIR [--name NAME] [--points N] [--no-points]
//   [--no-route] [--width W] [--colour RRGGBB] [--alpha A] [--icon-host URL] [--overwrite]
int RunKml(const std::vector<std::string>& args);

} // namespace corvid::cli
