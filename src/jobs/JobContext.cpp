/*
 * Carries a running job's reports to the progress window and reads its checkpoints from the worker
 * thread's queue. Progress, Step and Notify only post, so none of them waits for the window.
 */
#include "jobs/JobContext.h"

#include "jobs/Job.h"

#include <algorithm>

namespace corvid {

JobContext::JobContext(MessageQueue& queue, IMessageTarget& window, uint8_t kind)
    : queue_(queue), window_(window), kind_(kind)
{
}

void JobContext::Progress(int position)
{
    // Out-of-range positions are held to the ends: -5 posts 0 and 140 posts 100.
    window_.Post({WM_JOB_PROGRESS, static_cast<uint64_t>(std::clamp(position, 0, 100)), 0});
}

void JobContext::Step(unsigned index)
{
    window_.Post({WM_JOB_STEP, index, 0});
}

uint8_t JobContext::CheckCancel()
{
    std::optional<Message> message = queue_.Peek();
    if (!message)
        return kDone;
    if (message->id == WM_JOB_CANCEL)
        return kCancelled;
    if (message->id == WM_CARD_REMOVED)
        return kCardRemoved;
    return kDone;
}

void JobContext::Notify(const Message& message)
{
    window_.Post(message);
}

} // namespace corvid
