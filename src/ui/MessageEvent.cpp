/*
 * Defines the event type and the posting of messages, each stamped with the target's current run.
 */
#include "ui/MessageEvent.h"

#include <QCoreApplication>

namespace corvid {

QEvent::Type CMessageEvent::EventType()
{
    // The type is registered once, on the first call; static local initialisation is thread-safe.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CQtMessageTarget::Post(const Message& message)
{
    // The run is read atomically when posting, and the event queue takes ownership of the new
    // event.
    QCoreApplication::postEvent(receiver_, new CMessageEvent(message, run_.load()));
}

} // namespace corvid
