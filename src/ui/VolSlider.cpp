/*
 * Draws the 66 x 15 volume bar as a background picture with a thumb over it, and follows drags
 * with the left button. Each press and each move while dragging places the thumb at the clamped x.
 * The raw x, with negatives raised to 0, is posted to the owner as WM_VOLUME_SLIDER. On release
 * that x is posted once more and the drag ends.
 */
#include "ui/VolSlider.h"

#include "ui/SkinLogic.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvid {

CVolSlider::CVolSlider(QWidget* parent) : QWidget(parent)
{
    setFixedSize(VolumeBar::kWidth, VolumeBar::kHeight);
}

void CVolSlider::SetPictures(const QImage& background, const QImage& thumb)
{
    background_ = background;
    thumb_ = thumb;
    update();
}

void CVolSlider::DrawAt(int x)
{
    thumbX_ = x;
    // repaint() paints at once instead of queueing an update.
    repaint();
}

void CVolSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!background_.isNull())
        painter.drawImage(0, 0, background_);
    if (!thumb_.isNull())
        painter.drawImage(thumbX_, 0, thumb_);
}

void CVolSlider::Follow(int x)
{
    // Only the drawn thumb is clamped to 0..50; the posted value is the mouse x itself, with
    // negatives raised to 0.
    DrawAt(VolumeBar::ThumbX(x));
    if (owner_)
        owner_->Post({WM_VOLUME_SLIDER, static_cast<uint64_t>(std::max(x, 0)), 0});
}

void CVolSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    Follow(event->position().toPoint().x());
}

void CVolSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        Follow(event->position().toPoint().x());
}

void CVolSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release posts the final x even when the pointer has left the bar; the owner turns it
    // into the level.
    if (owner_)
        owner_->Post({WM_VOLUME_SLIDER, static_cast<uint64_t>(std::max(event->position().toPoint().x(), 0)), 0});
    dragging_ = false;
}

} // namespace corvid
