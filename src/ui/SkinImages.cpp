/*
 * Renders skin pictures from SVG files in the application's Qt resources, makes a colour key
 * transparent, loads five-picture button sets and supplies the viewer font. The resources are
 * registered on first use, before any lookup.
 */
#include "ui/SkinImages.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace, so it sits in this global helper.
static void InitCorvidResources()
{
    Q_INIT_RESOURCE(corvid);
}

namespace corvid {

void InitSkinResources()
{
    static bool done = false;
    // Registration happens on the first call only.
    if (!done) {
        InitCorvidResources();
        done = true;
    }
}

QImage RenderSkinPicture(int number, QSize size)
{
    InitSkinResources();
    // The picture is read from ":/skin/<number>.svg"; a missing or invalid file gives a null
    // image.
    QSvgRenderer renderer(QStringLiteral(":/skin/%1.svg").arg(number));
    if (!renderer.isValid())
        return {};
    // An empty size falls back to the SVG's own default size.
    if (size.isEmpty())
        size = renderer.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    return image;
}

QImage ApplyColourKey(const QImage& source, QRgb key)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // The key is compared with its alpha forced to opaque, so only fully opaque pixels of exactly
    // that colour become transparent zero.
    const QRgb opaqueKey = key | 0xFF000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == opaqueKey)
                line[x] = 0;
    }
    return image;
}

ButtonPictures LoadButtonPictures(int base, QSize size)
{
    ButtonPictures pictures;
    // The five pictures are numbered base to base + 4.
    for (int i = 0; i < 5; ++i)
        pictures[i] = RenderSkinPicture(base + i, size);
    return pictures;
}

QFont ViewerFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void ApplyViewerFont()
{
    QApplication::setFont(ViewerFont(12));
}

} // namespace corvid
