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

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: corvid COMMAND ...\n"
                 "\n"
                 "commands:\n"
                 "  info SOURCE [--json]   partition table, card header copies, settings and\n"
                 "                         parameter records of a card or card image\n"
                 "  list SOURCE [--json]   the continuous, event and history recordings of a\n"
                 "                         card, card image or backup folder\n"
                 "  movie SOURCE ...       a section of a recording as Motion-JPEG AVI files\n"
                 "                         (corvid movie --help)\n"
                 "  kml SOURCE ...         the GPS track of a recording as a KML document\n"
                 "                         (corvid kml --help)\n"
                 "  still SOURCE ...       frames of a recording as 1920x960 JPEG pictures of\n"
                 "                         the sphere view (corvid still --help)\n"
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
    if (command == "frame") return corvid::cli::RunFrame(args);
    if (command == "settings") return corvid::cli::RunSettings(args);
    if (command == "format") return corvid::cli::RunFormat(args);
    if (command == "delete-data") return corvid::cli::RunDeleteData(args);
    if (command == "password") return corvid::cli::RunPassword(args);
    if (command == "version-info") return corvid::cli::RunVersionInfo(args);
    if (command == "list") return corvid::cli::RunList(args);
    if (command == "movie") return corvid::cli::RunMovie(args);
    if (command == "kml") return corvid::cli::RunKml(args);
    if (command == "backup") return corvid::cli::RunBackup(args);
    if (command == "still") return corvid::cli::RunStill(args);
    std::fprintf(stderr, "corvid: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}
