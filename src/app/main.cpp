// corvid-mono: the desktop viewer.
#include "app/CorvidDuoApp.h"
#include "ui/SkinImages.h"
#include "ui/TileSchemeHandler.h"
#include "ui/UserNotice.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The map's browser shares the picture's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    corvid::CTileSchemeHandler::RegisterScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvid Mono"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    // Japanese weekday names in the time texts.
    std::setlocale(LC_TIME, "ja_JP.UTF-8");
    corvid::InitSkinResources();
    corvid::ApplyViewerFont();
    corvid::CMessageBoxNotice notice;
    corvid::CCorvidDuoApp theApp;
    // corvid-mono [SOURCE [--list L --index I [--frame F] [--play]]] [--stats FILE]
    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(corvid::kStartUsage, stdout);
        return 0;
    }
    corvid::StartOptions start;
    std::string error;
    if (!corvid::ParseStartOptions(args, start, error)) {
        std::fprintf(stderr, "corvid-mono: %s\n%s", error.c_str(), corvid::kStartUsage);
        return 2;
    }
    return theApp.Run(notice, start);
}
