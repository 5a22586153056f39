// Window messages as Qt events: a message target that posts to a QObject's event
// queue, usable from any thread, so workers and controls talk to windows by posting.
#pragma once

#include "platform/Messages.h"

#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>

namespace corvid {

class CMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();

    CMessageEvent(const Message& message, uint64_t run) : QEvent(EventType()), message(message), run(run) {}

    Message message;
    uint64_t run; // the run of the poster, so a window can drop notices of an earlier run
};

// Posts every message as a CMessageEvent to `receiver`, which must outlive the posts.
class CQtMessageTarget : public IMessageTarget {
public:
    explicit CQtMessageTarget(QObject* receiver) : receiver_(receiver) {}

    void SetRun(uint64_t run) { run_ = run; }
    uint64_t Run() const { return run_; }
    void Post(const Message& message) override;

private:
    QObject* receiver_;
    std::atomic<uint64_t> run_{0};
};

} // namespace corvid
