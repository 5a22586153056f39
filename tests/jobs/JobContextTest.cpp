/*
 * Tests JobContext, which sits between a job's own queue and the progress window. CheckCancel
 * takes at most one message from the job queue and turns it into a stop code. Progress and Step
 * post notices only to the window queue. Each case builds fresh queues, so no message carries over
 * from one case to the next.
 */
#include "jobs/Job.h"
#include "jobs/JobContext.h"

#include <gtest/gtest.h>

using namespace corvid;

struct CheckpointCase {
    std::optional<Message> queued;
    uint8_t expected;
};

TEST(JobContext, CheckpointTakesOneMessageAndMapsIt)
{
    const CheckpointCase cases[] = {
        {std::nullopt, kDone},
        {Message{WM_JOB_CANCEL, 0, 0}, kCancelled},
        {Message{WM_CARD_REMOVED, 0, 0}, kCardRemoved},
        {Message{WM_JOB_PROGRESS, 0, 0}, kDone},
        {Message{WM_SHELL_MEDIA, 0, 0}, kDone},
    };
    for (const CheckpointCase& c : cases) {
        MessageQueue queue;
        MessageQueue window;
        // No kind is given here, unlike the two-queue-plus-kind constructor used below.
        JobContext context(queue, window);
        if (c.queued) {
            queue.Post(*c.queued);
            queue.Post({WM_JOB_CANCEL, 0, 0}); // a second message stays for the next checkpoint
        }
        // Only cancel and card removal become stop codes; a progress or shell-media message is
        // still taken from the queue but reads as kDone.
        EXPECT_EQ(context.CheckCancel(), c.expected) << (c.queued ? c.queued->id : 0);
        // In a queued case two messages were posted and one was taken, leaving 1; the empty case
        // leaves 0.
        EXPECT_EQ(queue.Size(), c.queued ? 1u : 0u);
        EXPECT_EQ(window.Size(), 0u);
    }
}

TEST(JobContext, NoticesGoToTheWindowWithPositionsHeldTo0To100)
{
    MessageQueue queue;
    MessageQueue window;
    JobContext context(queue, window, 6);
    // Kind returns the third constructor argument, 6 here.
    EXPECT_EQ(context.Kind(), 6);
    // Positions are held to the range: -5 arrives as 0, 150 as 100, and 42 unchanged. Step's 3
    // arrives as wParam 3.
    context.Progress(-5);
    context.Progress(42);
    context.Progress(150);
    context.Step(3);
    EXPECT_EQ(window.Peek(), (Message{WM_JOB_PROGRESS, 0, 0}));
    EXPECT_EQ(window.Peek(), (Message{WM_JOB_PROGRESS, 42, 0}));
    EXPECT_EQ(window.Peek(), (Message{WM_JOB_PROGRESS, 100, 0}));
    EXPECT_EQ(window.Peek(), (Message{WM_JOB_STEP, 3, 0}));
    EXPECT_FALSE(window.Peek().has_value());
    EXPECT_EQ(queue.Size(), 0u);
}
