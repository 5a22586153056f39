// corvid-mono: the desktop viewer.
#include "app/CorvidDuoApp.h"
#include "ui/SkinImages.h"
#include "ui/UserNotice.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvid Mono"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    // Japanese weekday names in the time texts.
    std::setlocale(LC_TIME, "ja_JP.UTF-8");
    corvid::InitSkinResources();
    corvid::ApplyViewerFont();
    corvid::CMessageBoxNotice notice;
    corvid::CCorvidDuoApp theApp;
    return theApp.Run(notice);
}
