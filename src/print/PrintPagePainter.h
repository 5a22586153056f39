// Draws a laid-out printout page (jobs/PrintLayout.h) with QPainter: the preview's
// page image, a printer's page and a PDF page all come from here.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

#include "jobs/PrintLayout.h"

class QPainter;

namespace corvid {

// The page's own units (pixels of the preview, hundredths of an inch on paper) are
// scaled into `target`; `pictures` are the page's pictures by index (null images
// draw nothing). All text lines go into one path filled black after the rest.
void PaintPrintPage(QPainter& painter, const QRectF& target, const PrintPageLayout& page,
                    const std::vector<QImage>& pictures);

// The pictures of a page from their JPEG bytes (an empty entry gives a null image).
std::vector<QImage> PrintPictureImages(const std::vector<std::vector<uint8_t>>& jpegs);

// The printout's typeface: a serif Japanese face (Noto Serif CJK JP), else the sans.
QString PrintFontFamily();

} // namespace corvid
