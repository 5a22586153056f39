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
    // corvid-mono [SOURCE]: a card, a card image or a backup folder to open at start.
    const QStringList args = QApplication::arguments();
    const std::string source = args.size() > 1 ? args.at(1).toStdString() : std::string();
    return theApp.Run(notice, source);
}
