// corvid: the command-line face of the viewer's core.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/InfoCommand.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: corvid COMMAND ...\n"
                 "\n"
                 "commands:\n"
                 "  info SOURCE [--json]   partition table, card header copies, settings and\n"
                 "                         parameter records of a card or card image\n"
                 "\n"
                 "SOURCE is a card image file, a whole-disk block device or the mount point\n"
                 "of the card's FAT partition.\n");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        PrintUsage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "info") return corvid::cli::RunInfo(args);
    std::fprintf(stderr, "corvid: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}
