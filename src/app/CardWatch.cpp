#include "app/CardWatch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvid {

CCardWatch* CCardWatch::Instance()
{
    // Owned by the application object, so the monitor's thread ends before Qt does.
    static CCardWatch* watch = new CCardWatch();
    return watch;
}

CCardWatch::CCardWatch() : QObject(QCoreApplication::instance())
{
    qRegisterMetaType<corvid::DeviceEvent>("corvid::DeviceEvent");
    std::string error;
    monitoring_ = monitor_.Start(
        [this](const DeviceEvent& event) {
            // From the monitor's thread to the window's.
            QMetaObject::invokeMethod(this, [this, event] { Deliver(event); }, Qt::QueuedConnection);
        },
        error);
}

void CCardWatch::Deliver(const DeviceEvent& event)
{
    Q_EMIT deviceEvent(event);
}

} // namespace corvid
