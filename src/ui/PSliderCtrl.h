// The playback position bar: a red bar with yellow trigger marks seen through the
// background picture's window, and a thumb. Presses and releases are posted to the
// owner as WM_POSITION_SLIDER.
#pragma once

#include "platform/Messages.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace corvid {

class CPSliderCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CPSliderCtrl(QWidget* parent = nullptr);

    void SetOwner(IMessageTarget* owner) { owner_ = owner; }
    // Background (653 x 15, RGB 9,4,4 window) and thumb pictures.
    void SetPictures(const QImage& background, const QImage& thumb);

    // A recording is loaded: the bar reacts and shows its frames.
    void SetEnabled(bool enabled, uint32_t frameCount);
    bool IsBarEnabled() const { return enabled_; }
    bool Dragging() const { return dragging_; }
    uint32_t FrameCount() const { return frameCount_; }
    uint32_t Scale() const { return scale_; }

    void SetMarks(const uint32_t* frames, uint16_t count);
    const std::vector<int>& MarkPositions() const { return markPositions_; }
    void Reset();

    // Shows the thumb at x.
    void DrawAt(int x);
    int ThumbX() const { return thumbX_; }

    // The bar as drawn now (650 x 15).
    QImage Compose() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    IMessageTarget* owner_ = nullptr;
    bool enabled_ = false;
    bool dragging_ = false;
    uint32_t frameCount_ = 0;
    uint32_t scale_ = 0;
    std::vector<uint32_t> markFrames_;
    std::vector<int> markPositions_;
    QImage background_; // key colour already transparent
    QImage thumb_;
    int thumbX_ = 0;
};

} // namespace corvid
