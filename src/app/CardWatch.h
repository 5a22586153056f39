// The window side of udisks2's device events: one monitor for the program, whose
// events arrive as a Qt signal on the window's thread. The main window learns of
// the open card's removal here, the folder chooser of cards coming and going.
#pragma once

#include "platform/UdisksMonitor.h"

#include <QObject>
#include <QString>

namespace corvid {

class CCardWatch : public QObject {
    Q_OBJECT
public:
    // The program's watch, started on first use (on the window's thread).
    static CCardWatch* Instance();

    // Whether udisks2's events arrive (else the window looks for itself).
    bool Monitoring() const { return monitoring_; }

    // Hands an event to everyone listening, as the monitor does (tests use it too).
    void Deliver(const DeviceEvent& event);

Q_SIGNALS:
    void deviceEvent(const corvid::DeviceEvent& event);

private:
    CCardWatch();

    CUdisksMonitor monitor_;
    bool monitoring_ = false;
};

} // namespace corvid
