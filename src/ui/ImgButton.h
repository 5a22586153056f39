// The picture push button: draws one of its pictures by state, follows the mouse to
// show its hover picture.
#pragma once

#include "ui/SkinImages.h"
#include "ui/SkinLogic.h"

#include <QAbstractButton>

namespace corvid {

class CImgButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CImgButton(QWidget* parent = nullptr);

    // The pictures (owned from now on), drawn over the control's whole rectangle.
    void SetPictures(const ButtonPictures& pictures);
    const ButtonPictures& Pictures() const { return pictures_; }

    // The picture the last paint drew, and whether the mouse is over the button.
    SkinPicture LastDrawn() const { return lastDrawn_; }
    bool CursorInside() const { return cursorInside_; }

    QSize sizeHint() const override;

protected:
    // The picture for a draw request; the derived buttons have their own rules.
    virtual SkinPicture Choose(const ButtonDrawState& state) const;
    void DrawPicture(SkinPicture picture);
    void RequestDraw(DrawAction action);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ButtonPictures pictures_;
    DrawAction pending_ = DrawAction::Entire;
    bool cursorInside_ = false;
    SkinPicture lastDrawn_ = SkinPicture::Normal;
};

} // namespace corvid
