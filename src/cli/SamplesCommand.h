// `corvid samples SOURCE --list continuous|event|history --index I [--csv | --gpx]
//  [--out FILE]`: every frame's time, speed, accelerations and position as CSV, or the
// frames with a fix as a GPX 1.1 track.
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

int RunSamples(const std::vector<std::string>& args);

} // namespace corvid::cli
