// "config/selfadj.ini" on the card's FAT partition: while it exists the recorder
// runs its installation-angle detection. The file is empty.
#pragma once

#include <string>

#include "tools/TimeIni.h"

namespace corvid {

inline constexpr const char* kSelfAdjIniName = "selfadj.ini";

// Whether config/selfadj.ini exists (false without config files).
bool SelfAdjIniExists(const IConfigFiles* files);
// Creates <root>/config when missing and an empty selfadj.ini.
ConfigFileResult CreateSelfAdjIni(const std::string& root);
// Deletes <root>/config/selfadj.ini when present.
ConfigFileResult RemoveSelfAdjIni(const std::string& root);

} // namespace corvid
