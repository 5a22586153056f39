// The desktop viewer's tests run real widgets on the offscreen platform unless a
// display platform is asked for.
#include "ui/DarkStyle.h"
#include "ui/SkinImages.h"
#include "ui/TileSchemeHandler.h"

#include <QApplication>

#include <unistd.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The map's browser (Chromium inside QtWebEngine) frees some of its own objects with a
// sized delete of another size, which AddressSanitizer reports as a type mismatch inside
// libQt6WebEngineCore. That check is off for this program only; every other check stays.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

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
