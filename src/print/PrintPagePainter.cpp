/*
 * Turns a laid-out page into QPainter calls. PrintFontFamily picks the typeface once per process,
 * and PrintPictureImages decodes JPEG bytes into images in the order the layout's picture indexes
 * expect. PaintPrintPage maps page units onto the target, draws fills, outlines and pictures in
 * item order, and collects all text into one path drawn last.
 */
#include "print/PrintPagePainter.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace corvid {

QString PrintFontFamily() {
    // Chosen once, on the first call, from the fonts installed at that moment.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"Noto Serif CJK JP", "Noto Sans CJK JP"})
            if (families.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
        return QStringLiteral("serif");
    }();
    return family;
}

std::vector<QImage> PrintPictureImages(const std::vector<std::vector<uint8_t>>& jpegs) {
    std::vector<QImage> images;
    images.reserve(jpegs.size());
    for (const std::vector<uint8_t>& jpeg : jpegs) {
        QImage image;
        // Bytes that fail to decode also leave a null image, which PaintPrintPage skips.
        if (!jpeg.empty()) image.loadFromData(jpeg.data(), int(jpeg.size()), "JPEG");
        images.push_back(std::move(image));
    }
    return images;
}

void PaintPrintPage(QPainter& painter, const QRectF& target, const PrintPageLayout& page,
                    const std::vector<QImage>& pictures) {
    // A page without a size would divide by zero in the scale below, so nothing is drawn.
    if (page.width <= 0 || page.height <= 0) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / page.width, target.height() / page.height);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    // Non-cosmetic, so the one-unit outline width scales with the page.
    pen.setCosmetic(false);
    QPainterPath text;
    for (const PrintItem& item : page.items) {
        const QRectF rect(item.x, item.y, item.width, item.height);
        switch (item.kind) {
        case PrintItemKind::Fill:
            painter.fillRect(rect, QColor::fromRgba(item.argb));
            break;
        case PrintItemKind::Outline:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            break;
        case PrintItemKind::Picture:
            if (item.picture >= 0 && size_t(item.picture) < pictures.size() && !pictures[size_t(item.picture)].isNull())
                painter.drawImage(rect, pictures[size_t(item.picture)]);
            break;
        case PrintItemKind::Text: {
            // The line's box starts at its top; the text stands on the font's baseline.
            QFont font(PrintFontFamily());
            // At least one pixel, since a zero or negative em is not a usable pixel size.
            font.setPixelSize(std::max(1, item.Em()));
            font.setStyleStrategy(QFont::PreferOutline);
            const QFontMetricsF metrics(font);
            // The font's line height can exceed the em, so the ascent is scaled to the em: ascent
            // 88 and height 100 at em 20 put the baseline 17.6 below the top.
            text.addText(QPointF(item.x, item.y + metrics.ascent() * item.Em() / metrics.height()), font,
                         QString::fromStdString(item.text));
            break;
        }
        }
    }
    // The text path is filled rather than stroked, and drawing it last keeps it above fills and
    // pictures.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(text);
    painter.restore();
}

} // namespace corvid
