#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// corvid movie SOURCE --list continuous|event --index I [--from TIME --to TIME]
//   [--rate RATE] [--subtitles date,speed,position,acceleration] --out DIR --name NAME
//   [--overwrite] [--split-size BYTES]
int RunMovie(const std::vector<std::string>& args);

} // namespace corvid::cli
