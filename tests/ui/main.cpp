// The desktop viewer's tests run real widgets on the offscreen platform unless a
// display platform is asked for.
#include "ui/DarkStyle.h"
#include "ui/SkinImages.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    corvid::InitSkinResources();
    corvid::ApplyViewerFont();
    corvid::ApplyDarkStyle(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
