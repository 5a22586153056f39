// A long operation that runs on a worker thread under the progress window.
#pragma once

#include "platform/Outcome.h"

#include <cstdint>

namespace corvid {

class JobContext;

// Jobs end with an Outcome (platform/Outcome.h): kDone, kFailed, kCancelled, kCardRemoved,
// kDeviceLost (for the analysis 8 also means a backup of an unsupported model).

// A job runs on its own worker thread. It reports through the context (progress and
// step notices), polls the context at its checkpoints, and returns its code. What the
// code means depends on the kind it was run as (JobKinds.h): most kinds return one of
// the results above; the backup and format entries (kinds 8 to 12) return a success
// flag, 1 for success and 0 (or anything else) for failure.
//
// The job object belongs to whoever set the job up and must stay alive until the
// runner has ended its worker (JobRunner's destructor or Join). Its results are read
// only after that.
class IJob {
public:
    virtual ~IJob() = default;

    // The job's entry; context.Kind() says which entry when one object serves several
    // kinds (the format flow runs 9, 10 and 11 on the same object).
    virtual uint8_t Run(JobContext& context) = 0;
};

} // namespace corvid
