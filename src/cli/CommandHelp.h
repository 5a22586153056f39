// Every command's help text, kept in one table: `corvid --help`, `corvid COMMAND --help`,
// the usage shown after a wrong command line and the manual page all say the same.
#pragma once

#include <cstdio>
#include <string_view>

namespace corvid::cli {

struct CommandHelpEntry {
    const char* name;
    const char* summary;   // one line for `corvid --help`
    const char* help;      // usage lines, then the description
};

// The commands in the order `corvid --help` lists them.
const CommandHelpEntry* CommandHelpTable(size_t& count);
// Null when there is no such command.
const CommandHelpEntry* FindCommandHelp(std::string_view name);

// `corvid --help`.
void PrintOverview(std::FILE* out);
// A command's help on `out`.
void PrintCommandHelp(std::string_view name, std::FILE* out);
// After a wrong command line: the command's help on stderr; returns exit status 2.
int UsageError(std::string_view name);

// True when one of the arguments asks for help (-h or --help).
bool AsksForHelp(int argc, const char* const* argv);

} // namespace corvid::cli
