// A fixed skin picture shown in a control's place (backgrounds, the title icon, the
// meter background, the map placeholder). Clicks fall through to the window.
#pragma once

#include <QImage>
#include <QWidget>

namespace corvid {

class CPictureArea : public QWidget {
    Q_OBJECT
public:
    explicit CPictureArea(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace corvid
