// The data-load job (progress kind 2): opens one recording of the session for
// playback, a continuous or event recording by its index, or the ticked history.
#pragma once

#include "jobs/Job.h"

#include <cstdint>

namespace corvid {

class CViewerSession;

class CDataLoadJob : public IJob {
public:
    CDataLoadJob(CViewerSession& session, uint8_t kind, uint16_t index)
        : session_(session), kind_(kind), index_(index) {}
    uint8_t Run(JobContext& context) override;

private:
    CViewerSession& session_;
    uint8_t kind_;
    uint16_t index_;
};

} // namespace corvid
