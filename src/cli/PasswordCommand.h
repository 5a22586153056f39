// corvid password SOURCE --check PIN
#pragma once

#include <string>
#include <vector>

namespace corvid::cli {

// Exit status: 0 the card has no password or PIN is it, 1 wrong password or no
// valid card, 2 usage.
int RunPassword(const std::vector<std::string>& args);

} // namespace corvid::cli
