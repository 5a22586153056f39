/*
 * Guards one deque with a mutex and wakes a waiting consumer through a condition variable.
 * Messages come out in the order they were posted.
 */
#include "platform/MessageQueue.h"

namespace corvid {

void MessageQueue::Post(const Message& message)
{
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }
    arrived_.notify_one();
}

std::optional<Message> MessageQueue::Peek()
{
    std::lock_guard lock(mutex_);
    if (messages_.empty())
        return std::nullopt;
    Message front = messages_.front();
    messages_.pop_front();
    return front;
}

std::optional<Message> MessageQueue::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a message posted before the wait began; wait_for
    // gives false only when the timeout passes with the queue still empty.
    if (!arrived_.wait_for(lock, timeout, [this] { return !messages_.empty(); }))
        return std::nullopt;
    Message front = messages_.front();
    messages_.pop_front();
    return front;
}

void MessageQueue::Clear()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::size_t MessageQueue::Size() const
{
    std::lock_guard lock(mutex_);
    return messages_.size();
}

} // namespace corvid
