// Helpers of the desktop viewer's tests.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <thread>

namespace corvid::test {

// Keeps the event loop running until `done` holds or `ms` milliseconds have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Saves a picture of the widget in the build folder and returns its path.
inline QString SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString path = QStringLiteral(CORVID_UI_OUTPUT_DIR) + "/" + name;
    widget.grab().save(path, "PNG");
    return path;
}

} // namespace corvid::test
