// Builds a whole card image from a scenario.
#pragma once

#include "Scenario.h"

#include <string>

namespace corvid::mkcard {

bool BuildCard(const Scenario& s, const std::string& outPath, std::string& error);

}  // namespace corvid::mkcard
