// The picture of the open recording as the view from inside the sphere: one per
// picture page (1010 for event and continuous recordings, 6000 for history). The
// view is drawn into memory by the sphere renderer's own headless context; while the
// view stays the same, each new picture is sampled through the view's captured
// texture-coordinate map on the CPU (as the exports do), which is what a machine
// without a graphics card can keep up with at full frame rate. Pictures of event
// and continuous recordings arrive as the decoder's YUV planes and only the view's
// own pixels are converted, straight into the image that is painted. On the event and
// continuous page a drag turns the view, the wheel zooms, Escape ends a drag and a
// right click asks for the picture menu.
#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "jobs/SphereFrameRenderer.h"
#include "playback/PlaybackPicture.h"
#include "playback/SphereRenderer.h"

namespace corvid {

class CPictureView : public QWidget {
    Q_OBJECT
public:
    explicit CPictureView(QWidget* parent = nullptr);
    ~CPictureView() override;

    // A recording with pictures of this size was loaded: the renderer is made on the
    // first call and set to the size (view and camera reset, mirror and upside down
    // kept). False when there is no usable OpenGL; Error() says why.
    bool LoadPicture(int pictureWidth, int pictureHeight);
    bool Ready() const { return ready_; }
    const std::string& Error() const { return renderer_.Error(); }
    // The picture to show; null shows the background.
    void SetPicture(SharedPicture picture);
    const SharedPicture& Picture() const { return picture_; }
    void Clear();

    CSphereRenderer& Renderer() { return renderer_; }
    const CSphereRenderer& Renderer() const { return renderer_; }

    // Whether drags, the wheel and the picture menu work (the event and continuous
    // page while such a recording is shown).
    void SetInteractive(bool on) { interactive_ = on; }
    bool Dragging() const { return dragging_; }
    void CancelDrag();

    // The last picture as drawn (for tests and screenshots).
    const QImage& LastFrame() const { return frame_; }

    // A right-button release asks for the picture menu at this global position.
    std::function<void(QPoint global)> contextMenu;
    // Each paint's duration in milliseconds.
    std::function<void(double ms)> painted;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Draw();
    // The picture as BGR24 for drawing through OpenGL (planes converted once per picture).
    BgrPicture BgrOfPicture();

    CSphereRenderer renderer_;
    CSphereFrameRenderer sampler_;
    bool ready_ = false;
    bool interactive_ = false;
    bool dragging_ = false;
    int pictureWidth_ = 0, pictureHeight_ = 0;   // the size the view is set up for
    SharedPicture picture_;
    SharedPicture bgrOf_;   // the picture bgr_ holds converted
    std::vector<uint8_t> bgr_;
    QImage frame_;
};

} // namespace corvid
