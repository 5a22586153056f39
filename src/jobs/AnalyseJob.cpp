/*
 * Both jobs return their analysis code as the job result; the list load also keeps it so Result()
 * can still report it after the run.
 */
#include "jobs/AnalyseJob.h"

#include "jobs/JobContext.h"
#include "playback/ViewerSession.h"

namespace corvid {

uint8_t CListLoadJob::Run(JobContext& context) {
    result_ = session_.BuildLists(context);
    return result_;
}

uint8_t CFormatAnalyseJob::Run(JobContext& context) {
    return AnalyseForFormat(source_, JobAnalyseControl(context));
}

} // namespace corvid
