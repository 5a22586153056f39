// The volume bar: a background picture and a thumb; the mouse x is posted to the
// owner as WM_VOLUME_SLIDER, which turns it into the volume level.
#pragma once

#include "platform/Messages.h"

#include <QImage>
#include <QWidget>

namespace corvid {

class CVolSlider : public QWidget {
    Q_OBJECT
public:
    explicit CVolSlider(QWidget* parent = nullptr);

    void SetOwner(IMessageTarget* owner) { owner_ = owner; }
    void SetPictures(const QImage& background, const QImage& thumb);

    void DrawAt(int x);
    int ThumbX() const { return thumbX_; }
    bool Dragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Follow(int x);

    IMessageTarget* owner_ = nullptr;
    bool dragging_ = false;
    QImage background_;
    QImage thumb_;
    int thumbX_ = 0;
};

} // namespace corvid
