/*
 * Decides whether the KML conversion may start. The folder, replacing an existing file, the path's
 * length, the name and the three numbers are checked in that order, and the first failure is told
 * through the prompt and stops the rest.
 */
#include "jobs/KmlStart.h"

#include "jobs/ExportErrors.h"
#include "jobs/ExportTarget.h"
#include "jobs/KmlConvert.h"

namespace corvid {

std::string KmlPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    // A slash is added only when it is missing: folder "/data" and name "a" give "/data/a.kml",
    // and an empty folder gives "/a.kml".
    if (path.empty() || path.back() != '/') path += '/';
    return path + name + ".kml";
}

bool KmlStartAllowed(const KmlStartInput& in, IUserPrompt& prompt) {
    if (std::string problem = ExportFolderProblem(in.folder); !problem.empty()) {
        prompt.Tell(kExportErrorCaption, problem);
        return false;
    }
    const std::string path = KmlPath(in.folder, in.fileName);
    if (ExportFileExists(path) && !prompt.Ask(kKmlCaption, kExportFileExists, false)) return false;
    if (ExportPathTooLong(path.size())) {
        prompt.Tell(kExportErrorCaption, kExportNameTooLong);
        return false;
    }
    if (std::string problem = ExportNameProblem(in.fileName); !problem.empty()) {
        prompt.Tell(kExportErrorCaption, problem);
        return false;
    }
    if (!KmlValuesValid(in.density, in.width, in.transparency)) {
        prompt.Tell(kExportErrorCaption, kExportBadNumber);
        return false;
    }
    return true;
}

std::string KmlOpenFailureText(bool handlerKnown) {
    return handlerKnown ? kKmlOpenFailed : std::string(kKmlOpenFailed) + "\n" + kKmlNoHandler;
}

} // namespace corvid
