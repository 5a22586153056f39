/*
 * Converts the route of one recording into a KML file. The options fill a KmlSettings, and the
 * numeric values are checked before the source is opened. The recording's first frame gives the
 * default file name and the route name, and the export dialog's checks guard the target. The
 * conversion runs as a job that Ctrl-C can cancel. On success a JSON line reports the file and the
 * counts.
 */
#include "cli/KmlCommand.h"

#include "cli/CommandHelp.h"
#include "cli/Messages.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "cli/ExportCommandCommon.h"
#include "jobs/JobKinds.h"
#include "jobs/KmlConvert.h"

namespace corvid::cli {

namespace {

int Usage() { return UsageError("kml"); }

// A signed parse of the whole string; range checks are left to KmlValuesValid.
bool ParseInt(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return end && *end == 0;
}

} // namespace

int RunKml(const std::vector<std::string>& args) {
    std::string source, list, out, name, colour = "000000";
    unsigned long index = 0;
    // The defaults used when --points, --width and --alpha are absent.
    long density = 10, width = 5, alpha = 100;
    bool haveIndex = false, overwrite = false;
    KmlSettings settings;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool v = i + 1 < args.size();
        if (a == "--list" && v) list = args[++i];
        else if (a == "--index" && v) { if (!ParseUnsigned(args[++i], index)) return Usage(); haveIndex = true; }
        else if (a == "--out" && v) out = args[++i];
        else if (a == "--name" && v) name = args[++i];
        else if (a == "--points" && v) { if (!ParseInt(args[++i], density)) return Usage(); }
        else if (a == "--width" && v) { if (!ParseInt(args[++i], width)) return Usage(); }
        else if (a == "--alpha" && v) { if (!ParseInt(args[++i], alpha)) return Usage(); }
        else if (a == "--colour" && v) colour = args[++i];
        else if (a == "--icon-host" && v) settings.iconHost = args[++i];
        else if (a == "--no-route") settings.route = false;
        else if (a == "--no-points") settings.points = false;
        else if (a == "--overwrite") overwrite = true;
        else if (!a.empty() && a[0] != '-' && source.empty()) source = a;
        else return Usage();
    }
    const uint8_t kind = ListKind(list);
    if (source.empty() || kind == kKindNone || !haveIndex || out.empty()) return Usage();
    if (!KmlValuesValid(int(density), int(width), int(alpha))) {
        std::fprintf(stderr, Tr("エラー: %s\n"), Tr("有効な数値を入力してください。"));
        return 1;
    }
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(colour.c_str(), &end, 16);
    // Requires exactly six hex digits; the bytes are swapped into 0x00BBGGRR, so "FF8000" becomes
    // 0x000080FF.
    if (colour.size() != 6 || !end || *end != 0) return Usage();
    // RRGGBB → the colour value 0x00BBGGRR.
    settings.colour = uint32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    settings.density = int(density);
    settings.width = int(width);
    settings.transparency = uint32_t(alpha);

    CViewerSession session;
    if (!OpenExportRecording(session, source, kind, index)) return 1;
    // The first frame's time names the default file and the route.
    session.UpdateFrameInfo(0, kind);
    const TimeValue first = session.frame.time;
    if (name.empty()) name = KmlDefaultFileName(first);
    settings.routeName = KmlRouteName(first);
    // Adds 4 to the length of folder + "/" + name before the comparison with 254, as
    // CheckExportTarget describes.
    if (!CheckExportTarget(out, name, 4)) return 1;
    settings.folder = out;
    settings.fileName = name;

    StderrPrompt prompt;
    CKmlConvertJob run(session, &prompt, settings);
    struct stat st {};
    // Without --overwrite an existing file at the target path is refused; a directory there does
    // not count.
    if (!overwrite && ::stat(run.Path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, Tr("ログデータ変換: %s: 同じ名前のファイルが存在します。(--overwrite で上書きします)\n"), run.Path().c_str());
        return 1;
    }
    const int modal = RunExportJob(run, kJobLogConvert);
    // A cancel, either modal 2 from the runner or a job result of 2, exits with 130 and prints no
    // message; any other nonzero result is printed and exits with 1.
    if (modal == 2 || run.result != 0) {
        if (run.result != 2 && modal != 2) std::fprintf(stderr, "corvid: the KML conversion ended with %d\n", int(run.result));
        return modal == 2 || run.result == 2 ? 130 : 1;
    }
    std::printf("{\"file\": \"%s\", \"points\": %u, \"routeCoordinates\": %u}\n", run.Path().c_str(),
                run.pointsWritten, run.routeCoordinates);
    return 0;
}

} // namespace corvid::cli
