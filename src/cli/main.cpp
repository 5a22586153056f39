// corvid: the command-line face of the viewer's core.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/FrameCommand.h"
#include "cli/InfoCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/FormatCommand.h"
#include "cli/DeleteDataCommand.h"
#include "cli/PasswordCommand.h"
#include "cli/VersionInfoCommand.h"
#include "cli/ListCommand.h"
#include "cli/MovieCommand.h"
#include "cli/KmlCommand.h"
#include "cli/BackupCommand.h"
#include "cli/StillCommand.h"
#include "cli/SamplesCommand.h"
#include "cli/SearchCommand.h"
#include "cli/PrintCommand.h"
#include "cli/CommandHelp.h"
#include "cli/Messages.h"

namespace {

struct CommandRun {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

constexpr CommandRun kRuns[] = {
    {"info", corvid::cli::RunInfo},         {"frame", corvid::cli::RunFrame},
    {"settings", corvid::cli::RunSettings}, {"format", corvid::cli::RunFormat},
    {"delete-data", corvid::cli::RunDeleteData}, {"password", corvid::cli::RunPassword},
    {"version-info", corvid::cli::RunVersionInfo}, {"list", corvid::cli::RunList},
    {"movie", corvid::cli::RunMovie},       {"kml", corvid::cli::RunKml},
    {"backup", corvid::cli::RunBackup},     {"still", corvid::cli::RunStill},
    {"samples", corvid::cli::RunSamples},
    {"search", corvid::cli::RunSearch},
    {"print", corvid::cli::RunPrint},
};

} // namespace

int main(int argc, char** argv) {
    using namespace corvid::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        // `corvid help COMMAND` is the same as `corvid COMMAND --help`.
        if (args.size() == 2 && args[0] == "help" && FindCommandHelp(args[1])) {
            PrintCommandHelp(args[1], stdout);
            return 0;
        }
        PrintOverview(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (FindCommandHelp(command) && AsksForHelp(argc - 2, argv + 2)) {
        PrintCommandHelp(command, stdout);
        return 0;
    }
    for (const CommandRun& c : kRuns)
        if (command == c.name) return c.run(args);
    std::fprintf(stderr, Tr("corvid: unknown command '%s'\n"), command.c_str());
    PrintOverview(stderr);
    return 2;
}
