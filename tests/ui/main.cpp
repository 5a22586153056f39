// The desktop viewer's tests run real widgets on the offscreen platform unless a
// display platform is asked for.
#include "ui/DarkStyle.h"
#include "ui/SkinImages.h"
#include "ui/TileSchemeHandler.h"

#include <QApplication>

#include <unistd.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The map's browser: its sandbox cannot start as root (containers, CI).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    corvid::CTileSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    corvid::InitSkinResources();
    corvid::ApplyViewerFont();
    corvid::ApplyDarkStyle(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
