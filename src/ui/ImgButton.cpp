#include "ui/ImgButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvid {

// Draws one of a set of skin pictures over the whole button, chosen by Choose() from a
// ButtonDrawState built at each paint. The state combines the pending draw action, whether the
// button is held down, whether the cursor is inside and whether the button is enabled. Enter,
// leave and mouse moves keep cursorInside_ current. Press, release and focus changes record why
// the next paint happens. Derived buttons override Choose() and reuse DrawPicture().
CImgButton::CImgButton(QWidget* parent) : QAbstractButton(parent)
{
    // Mouse tracking delivers move events even with no button held, so cursorInside_ follows the
    // cursor without Qt's hover events; with no focus policy a click never takes keyboard focus.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
    // A press and a release both make the next paint carry the Selection action; paintEvent then
    // puts the action back to Entire.
    connect(this, &QAbstractButton::pressed, this, [this] { RequestDraw(DrawAction::Selection); });
    connect(this, &QAbstractButton::released, this, [this] { RequestDraw(DrawAction::Selection); });
}

void CImgButton::SetPictures(const ButtonPictures& pictures)
{
    pictures_ = pictures;
    update();
}

QSize CImgButton::sizeHint() const
{
    // Falls back to 24 x 24 when the first picture is empty.
    return pictures_[0].isNull() ? QSize(24, 24) : pictures_[0].size();
}

SkinPicture CImgButton::Choose(const ButtonDrawState& state) const
{
    return ChooseImgButtonPicture(state);
}

void CImgButton::RequestDraw(DrawAction action)
{
    // Only the latest request is kept, so several requests before one paint collapse into the last
    // one.
    pending_ = action;
    update();
}

void CImgButton::DrawPicture(SkinPicture picture)
{
    lastDrawn_ = picture;
    // The enum value indexes the picture set. lastDrawn_ is recorded even when that picture is
    // empty and nothing is painted.
    const QImage& image = pictures_[static_cast<int>(picture)];
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image);
}

void CImgButton::paintEvent(QPaintEvent*)
{
    ButtonDrawState state;
    state.action = pending_;
    state.selected = isDown();
    state.cursorInside = cursorInside_;
    state.enabled = isEnabled();
    // Resetting before drawing makes paints caused by anything else, such as a resize or an enter
    // or leave update, count as Entire.
    pending_ = DrawAction::Entire;
    DrawPicture(Choose(state));
}

void CImgButton::enterEvent(QEnterEvent* event)
{
    cursorInside_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CImgButton::leaveEvent(QEvent* event)
{
    cursorInside_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CImgButton::mouseMoveEvent(QMouseEvent* event)
{
    // With the button held the click handling keeps the mouse; the state follows the cursor.
    bool inside = rect().contains(event->position().toPoint());
    if (inside != cursorInside_) {
        cursorInside_ = inside;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CImgButton::focusInEvent(QFocusEvent* event)
{
    RequestDraw(DrawAction::Focus);
    QAbstractButton::focusInEvent(event);
}

void CImgButton::focusOutEvent(QFocusEvent* event)
{
    RequestDraw(DrawAction::Focus);
    QAbstractButton::focusOutEvent(event);
}

} // namespace corvid
