/*
 * Tests MessageQueue as a store shared between posting threads and one owner. Peek and a timed
 * Wait both remove the oldest message, or return nothing when the queue is empty. Wait also blocks
 * until another thread posts. Messages from many concurrent posters are neither lost nor reordered
 * within any one poster.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace corvid;

TEST(MessageQueue, PeekOnEmptyQueueReturnsNothing)
{
    MessageQueue queue;
    EXPECT_FALSE(queue.Peek().has_value());
    // A 1 ms Wait on an empty queue times out and returns no value instead of blocking.
    EXPECT_FALSE(queue.Wait(std::chrono::milliseconds(1)).has_value());
}

TEST(MessageQueue, PeekRemovesOneMessageInPostingOrder)
{
    MessageQueue queue;
    queue.Post({WM_JOB_PROGRESS, 10, 0});
    queue.Post({WM_JOB_CANCEL, 0, 0});
    queue.Post({WM_CARD_REMOVED, 7, -3});
    ASSERT_EQ(queue.Size(), 3u);

    EXPECT_EQ(queue.Peek(), (Message{WM_JOB_PROGRESS, 10, 0}));
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(queue.Peek(), (Message{WM_JOB_CANCEL, 0, 0}));
    // When a message is already queued, Wait takes it just as Peek does, so mixing the two still
    // follows posting order.
    EXPECT_EQ(queue.Wait(std::chrono::milliseconds(1)), (Message{WM_CARD_REMOVED, 7, -3}));
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_FALSE(queue.Peek().has_value());
}

TEST(MessageQueue, WaitWakesForAMessageFromAnotherThread)
{
    MessageQueue queue;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Post({WM_JOB_DONE, 1, 2});
    });
    // The 30-second limit only bounds a hung test; the post after about 20 ms should end the wait
    // long before.
    std::optional<Message> got = queue.Wait(std::chrono::seconds(30));
    poster.join();
    EXPECT_EQ(got, (Message{WM_JOB_DONE, 1, 2}));
}

TEST(MessageQueue, ManyPostersLoseNothingAndKeepEachPostersOrder)
{
    constexpr int kPosters = 8;
    constexpr int kEach = 2000;
    MessageQueue queue;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i)
                queue.Post({WM_JOB_PROGRESS, static_cast<uint64_t>(i), p});
        });

    // The owner takes messages out while the posters are still at it.
    std::vector<uint64_t> next(kPosters, 0);
    int received = 0;
    bool ordered = true;
    while (received < kPosters * kEach) {
        // Alternating Wait and Peek exercises both ways of taking a message under contention. Peek
        // can find the queue empty for a moment while posters are still running, hence the skip
        // below.
        std::optional<Message> m = (received % 2) ? queue.Peek() : queue.Wait(std::chrono::seconds(30));
        if (!m)
            continue;
        ASSERT_GE(m->lParam, 0);
        ASSERT_LT(m->lParam, kPosters);
        // lParam carries the poster's index and wParam its sequence number, so each poster's
        // messages must arrive as 0, 1, 2, … with no gap. For example, after 0 and 1 from poster
        // 3, next[3] is 2.
        ordered = ordered && m->wParam == next[m->lParam];
        next[m->lParam] = m->wParam + 1;
        ++received;
    }
    for (std::thread& t : posters)
        t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next, std::vector<uint64_t>(kPosters, kEach));
    EXPECT_FALSE(queue.Peek().has_value());
}
