// The jobs that analyse a source: the list load (kind 1: the session's
// BuildLists) and the look at a card before a format that keeps the settings
// (kind 19: AnalyseForFormat).
#pragma once

#include <cstdint>

#include "jobs/Job.h"

namespace corvid {

class CViewerSession;
class CRecordSource;

class CListLoadJob : public IJob {
public:
    explicit CListLoadJob(CViewerSession& session) : session_(session) {}
    uint8_t Run(JobContext& context) override;
    // The analysis result of the last run.
    uint8_t Result() const { return result_; }

private:
    CViewerSession& session_;
    uint8_t result_ = 0;
};

class CFormatAnalyseJob : public IJob {
public:
    explicit CFormatAnalyseJob(CRecordSource& source) : source_(source) {}
    uint8_t Run(JobContext& context) override;

private:
    CRecordSource& source_;
};

} // namespace corvid
