// A thread's message queue: any thread posts, the owning thread takes messages out,
// either without waiting (a job's checkpoints) or waiting a bounded time (a loop that
// has nothing else to do, like the command-line tool waiting for a job's notices).
#pragma once

#include "platform/Messages.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace corvid {

class MessageQueue : public IMessageTarget {
public:
    // Appends a message; callable from any thread.
    void Post(const Message& message) override;

    // Removes and returns the oldest message, or nothing when the queue is empty.
    // Never waits.
    std::optional<Message> Peek();

    // Removes and returns the oldest message, waiting up to `timeout` for one to arrive.
    std::optional<Message> Wait(std::chrono::milliseconds timeout);

    // Drops every waiting message.
    void Clear();

    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Message> messages_;
};

} // namespace corvid
