// Helpers of the desktop viewer's tests.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace corvid::test {

// Saves a picture of the widget in the build folder and returns its path.
inline QString SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString path = QStringLiteral(CORVID_UI_OUTPUT_DIR) + "/" + name;
    widget.grab().save(path, "PNG");
    return path;
}

} // namespace corvid::test
