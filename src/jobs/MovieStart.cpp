/*
 * Holds the movie dialog's logic without any window. It derives the opening defaults from the
 * first and last frames' times and joins picker values into local times. It also runs the start
 * button's checks in order, stopping at the first failed check or declined question.
 */
#include "jobs/MovieStart.h"

#include <ctime>

#include "jobs/ExportErrors.h"
#include "jobs/ExportTarget.h"
#include "jobs/MovieConvert.h"
#include "jobs/MovieOutput.h"

namespace corvid {

namespace {

// If either time cannot be converted, the result is false, which counts as different days.
bool SameDay(TimeValue a, TimeValue b) {
    std::tm x {}, y {};
    if (!LocalFields(a, x) || !LocalFields(b, y)) return false;
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

} // namespace

MovieDialogDefaults PlanMovieDialog(TimeValue firstTime, bool firstFix, TimeValue lastTime, bool lastFix) {
    MovieDialogDefaults d;
    d.start = firstTime;
    d.end = lastTime;
    // A backwards clock gives the whole recording only when just the last frame has a fix; any
    // other combination disables starting.
    if (firstTime > lastTime) {
        if (!firstFix && lastFix) d.wholeRecording = true;
        else d.startDisabled = true;
    } else if (firstTime == lastTime) {
        // All frames in one second: no later end can be picked, the recording is the section.
        d.wholeRecording = true;
    }
    d.datesDiffer = !SameDay(firstTime, lastTime);
    return d;
}

TimeValue JoinDateAndTime(TimeValue date, TimeValue timeOfDay) {
    std::tm d {}, t {};
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. Either conversion
    // failing gives kNullTime.
    if (!LocalFields(date, d) || !LocalFields(timeOfDay, t)) return kNullTime;
    return MakeValidTime(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool MovieStartAllowed(const MovieStartInput& in, IUserPrompt& prompt) {
    if (std::string problem = ExportFolderProblem(in.folder); !problem.empty()) {
        prompt.Tell(kExportErrorCaption, problem);
        return false;
    }
    // The +1 is the slash between folder and name; the 16 leaves room for the numbered suffix
    // FilePath appends.
    if (ExportPathTooLong(in.folder.size() + 1 + in.fileName.size() + 16)) {
        prompt.Tell(kExportErrorCaption, kExportNameTooLong);
        return false;
    }
    // Only the first file ("_001.avi") is checked, and declining to replace it stops the start.
    const std::string first = CMovieOutput::FilePath(in.folder + "/" + in.fileName, 1);
    if (ExportFileExists(first) && !prompt.Ask(kMovieCaption, kExportFileExists, false)) return false;
    if (std::string problem = ExportNameProblem(in.fileName); !problem.empty()) {
        prompt.Tell(kExportErrorCaption, problem);
        return false;
    }
    // Equal times with the whole-recording flag go on without a question. A start later than the
    // end asks first.
    if (in.start >= in.end) {
        if (!in.wholeRecording) {
            prompt.Tell(kMovieCaption, kMovieSectionOrder);
            return false;
        }
        if (in.start > in.end && !prompt.Ask(kMovieCaption, kMovieWholeQuestion, false)) return false;
    }
    // The final confirmation's answer is the result.
    return prompt.Ask(kMovieCaption, kMovieLongQuestion, false);
}

} // namespace corvid
