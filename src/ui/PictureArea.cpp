/*
 * Paints the stored picture at its own size from the top-left corner and paints nothing while it
 * is null.
 */
#include "ui/PictureArea.h"

#include <QPainter>

namespace corvid {

void CPictureArea::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void CPictureArea::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

} // namespace corvid
