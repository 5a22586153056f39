// What a running job sees of the progress protocol: its own thread's message queue
// (cancellation and card removal arrive there) and the progress window it reports to.
#pragma once

#include "platform/MessageQueue.h"
#include "platform/Messages.h"

#include <cstdint>

namespace corvid {

class JobContext {
public:
    // `queue` is the worker thread's queue, `window` the progress window; both must
    // outlive the context. Tests and nested operations may build one directly.
    JobContext(MessageQueue& queue, IMessageTarget& window, uint8_t kind = 0);

    uint8_t Kind() const { return kind_; }

    // Posts WM_JOB_PROGRESS with the position, held to 0..100.
    void Progress(int position);

    // Posts WM_JOB_STEP with the zero-based step index; the window shows
    // "ステップ i+1/n" when it knows n steps.
    void Step(unsigned index);

    // A checkpoint: removes one message from the thread's queue without waiting.
    // Returns kCancelled for WM_JOB_CANCEL, kCardRemoved for WM_CARD_REMOVED,
    // and kDone (go on) when the queue was empty or held anything else.
    uint8_t CheckCancel();

    // Posts any other notice to the progress window.
    void Notify(const Message& message);

    // The thread's queue, for jobs whose checkpoints treat messages their own way
    // (a format's zero fill heeds only WM_JOB_CANCEL).
    MessageQueue& Queue() { return queue_; }

private:
    MessageQueue& queue_;
    IMessageTarget& window_;
    uint8_t kind_;
};

} // namespace corvid
