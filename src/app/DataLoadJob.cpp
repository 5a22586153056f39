/*
 * Points the session at the chosen kind and index, loads the history or that recording, and lets a
 * cancel code take precedence over the load's own success or failure.
 */
#include "app/DataLoadJob.h"

#include "app/RecordingLists.h"
#include "jobs/JobContext.h"
#include "playback/ViewerSession.h"

namespace corvid {

uint8_t CDataLoadJob::Run(JobContext& context)
{
    session_.currentKind = kind_;
    session_.currentIndex = index_;
    const bool loaded = kind_ == kKindHistory ? session_.LoadHistory() : session_.LoadRecording();
    if (const uint8_t stop = context.CheckCancel(); stop != 0)
        return stop;
    return loaded ? kDone : kFailed;
}

} // namespace corvid
