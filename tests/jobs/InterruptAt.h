// A progress window for the export job tests that cancels the job (or reports the
// card gone) once the progress passes a position, as the user or the system would
// while the job runs.
#pragma once

#include <cstdint>

#include "platform/MessageQueue.h"
#include "platform/Messages.h"

namespace corvid::test {

class InterruptAt : public IMessageTarget {
public:
    InterruptAt(MessageQueue& worker, int position, uint32_t message)
        : worker_(worker), position_(position), message_(message) {}
    void Post(const Message& m) override {
        if (m.id == WM_JOB_PROGRESS && int(m.wParam) >= position_ && !sent_) {
            worker_.Post({message_, 0, 0});
            sent_ = true;
        }
    }

private:
    MessageQueue& worker_;
    int position_;
    uint32_t message_;
    bool sent_ = false;
};

} // namespace corvid::test
