/*
 * Draws the position bar into an offscreen image at each paint. The layers are black, then the red
 * bar and marks when enabled, then the keyed background, then the thumb. Presses post the thumb x
 * with 1 and releases post the position with 0 to the owner. Drags only move the thumb locally.
 */
#include "ui/PSliderCtrl.h"

#include "ui/SkinImages.h"
#include "ui/SkinLogic.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvid {

CPSliderCtrl::CPSliderCtrl(QWidget* parent) : QWidget(parent)
{
    setFixedSize(PositionBar::kWidth, PositionBar::kHeight);
}

void CPSliderCtrl::SetPictures(const QImage& background, const QImage& thumb)
{
    // The key colour becomes transparent, so the bar and marks show through the background's
    // window.
    background_ = ApplyColourKey(background, PositionBar::kKeyRgb);
    thumb_ = thumb;
    update();
}

void CPSliderCtrl::SetEnabled(bool enabled, uint32_t frameCount)
{
    enabled_ = enabled;
    frameCount_ = frameCount;
    // The scale is derived from the frame count given here.
    scale_ = PositionBar::Scale(frameCount);
    update();
}

void CPSliderCtrl::SetMarks(const uint32_t* frames, uint16_t count)
{
    markFrames_.assign(frames, frames + count);
    markPositions_.clear();
    // Mark positions use the frame count from the last SetEnabled; a later SetEnabled does not
    // move them.
    for (uint32_t frame : markFrames_)
        markPositions_.push_back(PositionBar::MarkX(frame, frameCount_));
    update();
}

void CPSliderCtrl::Reset()
{
    // Reset leaves the frame count, the scale and the thumb position as they were.
    markFrames_.clear();
    markPositions_.clear();
    enabled_ = false;
    dragging_ = false;
    update();
}

void CPSliderCtrl::DrawAt(int x)
{
    thumbX_ = x;
    // repaint() draws at once, so the thumb follows the drag without waiting for the event loop.
    repaint();
}

QImage CPSliderCtrl::Compose() const
{
    QImage bar(PositionBar::kWidth, PositionBar::kHeight, QImage::Format_RGB32);
    bar.fill(Qt::black);
    QPainter painter(&bar);
    if (enabled_) {
        painter.fillRect(bar.rect(), QColor::fromRgb(PositionBar::kBarRgb));
        for (int x : markPositions_)
            painter.fillRect(x, 0, PositionBar::kMarkWidth, PositionBar::kHeight,
                             QColor::fromRgb(PositionBar::kMarkRgb));
    }
    // The background is drawn whether or not the bar is enabled; the thumb only when it is.
    if (!background_.isNull())
        painter.drawImage(0, 0, background_);
    if (enabled_ && !thumb_.isNull())
        painter.drawImage(thumbX_, 0, thumb_);
    painter.end();
    return bar;
}

void CPSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Compose());
}

void CPSliderCtrl::mousePressEvent(QMouseEvent* event)
{
    if (!enabled_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    // The press does not wait for a release: the owner hears the thumb x at once, with 1 marking a
    // press.
    int x = PositionBar::PressThumbX(event->position().toPoint().x());
    if (owner_)
        owner_->Post({WM_POSITION_SLIDER, static_cast<uint64_t>(x), 1});
    DrawAt(x);
}

void CPSliderCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !enabled_)
        return;
    // Moves only redraw the thumb; the owner is told nothing until the release.
    DrawAt(PositionBar::DragThumbX(event->position().toPoint().x()));
}

void CPSliderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!enabled_ || !dragging_ || event->button() != Qt::LeftButton)
        return;
    // The release reports the position computed from its own x, with 0 marking a release; a
    // release of another button leaves the drag going.
    int position = PositionBar::ReleasePosition(event->position().toPoint().x());
    if (owner_)
        owner_->Post({WM_POSITION_SLIDER, static_cast<uint64_t>(position), 0});
    dragging_ = false;
}

} // namespace corvid
