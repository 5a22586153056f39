/*
 * Shows the open recording's current picture through a sphere renderer by drawing each paint into
 * an RGB32 QImage the size of the widget, then painting that image. LoadPicture must succeed once
 * before anything is drawn; until then every paint fills the background. Draw tries the CPU
 * sampler first, which writes straight into the image's rows. It falls back to rendering a BGR
 * copy of the picture through the renderer while a drag is under way, or when the sampler returns
 * neither done nor device lost. Mouse, wheel and key events move the renderer's camera, and a left
 * press starts a drag that holds the mouse until release or Escape.
 */
#include "ui/PictureView.h"

#include <chrono>
#include <cstring>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace corvid {

namespace {

const QColor kBackground(0x3D, 0x3D, 0x3D);

} // namespace

// sampler_ is built from renderer_, so renderer_ has to stay declared before sampler_ for it to
// exist when the sampler is constructed.
CPictureView::CPictureView(QWidget* parent) : QWidget(parent), sampler_(renderer_)
{
    // Each paint covers the whole widget, either with the full-size frame image or with the
    // background fill, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

CPictureView::~CPictureView()
{
    renderer_.ReleaseMemoryResources();
}

bool CPictureView::LoadPicture(int pictureWidth, int pictureHeight)
{
    if (!ready_) {
        // The first recording makes the context; the view state read at start
        // (mirror, upside down, camera) is kept.
        const CSphereCamera kept = renderer_.Camera();
        // Create sets the camera up anew, so its fields are copied before the call and written
        // back after it.
        ready_ = renderer_.Create(pictureWidth, pictureHeight);
        CSphereCamera& camera = renderer_.Camera();
        camera.mirrored = kept.mirrored;
        camera.upsideDown = kept.upsideDown;
        camera.basis = kept.basis;
        camera.position = kept.position;
        camera.zoom = kept.zoom;
        camera.roll = kept.roll;
        // The mesh and view are built only after the kept fields are restored, so they reflect
        // them.
        renderer_.BuildMesh();
        renderer_.UpdateView();
    } else {
        renderer_.LoadPicture(pictureWidth, pictureHeight);
    }
    // The size is recorded even when Create failed; SetPicture compares each new picture against
    // it.
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    update();
    return ready_;
}

void CPictureView::SetPicture(SharedPicture picture)
{
    picture_ = std::move(picture);
    // History pictures tell their size only when the first one is decoded.
    if (ready_ && picture_ && picture_->Width() > 0 &&
        (picture_->Width() != pictureWidth_ || picture_->Height() != pictureHeight_)) {
        // For example, a view set up for 1920×960 that receives a 3840×1920 picture is reloaded at
        // the new size, while a picture reporting width 0 leaves the size alone.
        renderer_.LoadPicture(picture_->Width(), picture_->Height());
        pictureWidth_ = picture_->Width();
        pictureHeight_ = picture_->Height();
    }
    update();
}

void CPictureView::Clear()
{
    picture_.reset();
    // Dropping bgrOf_ keeps the cached conversion from being matched to a later picture.
    bgrOf_.reset();
    bgr_.clear();
    frame_ = QImage();
    CancelDrag();
    update();
}

// picture_ must be non-null here. A picture without planes is already BGR and is returned in place
// with a stride of width × 3. A planar picture is converted into bgr_ once, and bgrOf_ then marks
// which picture bgr_ holds, so the repeated draws of a drag reuse it.
BgrPicture CPictureView::BgrOfPicture()
{
    if (!picture_->HasPlanes())
        return BgrPicture{picture_->Bgr().data(), picture_->Width(), picture_->Height(), picture_->Width() * 3};
    if (bgrOf_ != picture_) {
        // Cleared before converting, so a failed conversion leaves no stale match; the empty
        // BgrPicture returned has null data, which Draw checks.
        bgrOf_.reset();
        if (!picture_->ToBgr(bgr_))
            return {};
        bgrOf_ = picture_;
    }
    return BgrPicture{bgr_.data(), picture_->Width(), picture_->Height(), picture_->Width() * 3};
}

bool CPictureView::Draw()
{
    if (!ready_ || !picture_ || width() <= 0 || height() <= 0)
        return false;
    const int w = width(), h = height();
    // The image is reallocated only when the widget's size changes.
    if (frame_.size() != QSize(w, h))
        frame_ = QImage(w, h, QImage::Format_RGB32);
    if (!dragging_) {
        // Sampled straight into the image's rows (32-bit rows of w pixels: BGRA in memory).
        uint8_t* bits = frame_.bits();
        const uint8_t r = picture_->HasPlanes() ? sampler_.SampleInto(picture_->Planes(), w, h, bits)
                                                : sampler_.SampleInto(BgrOfPicture(), w, h, bits);
        // Any result other than done or device lost falls through to the renderer path below.
        if (r == kDone)
            return true;
        if (r == kDeviceLost)
            return false;
    }
    // While dragging the view changes with every move: drawing it costs less than
    // capturing its map again each time. (Also where the map cannot be captured.)
    const BgrPicture picture = BgrOfPicture();
    if (!picture.data || renderer_.RenderToMemory(picture, w, h) != kDone)
        return false;
    // The export holds w × 4 bytes a row; for w = 800 each of the h rows copies 3200 bytes into
    // the image's scan line.
    const uint8_t* pixels = renderer_.ExportBuffer().data();
    for (int y = 0; y < h; ++y)
        std::memcpy(frame_.scanLine(y), pixels + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    return true;
}

void CPictureView::paintEvent(QPaintEvent*)
{
    const auto start = std::chrono::steady_clock::now();
    QPainter painter(this);
    // When drawing fails but a picture is set and an earlier frame exists, that frame is shown
    // again rather than the background.
    if (Draw() || (!frame_.isNull() && picture_))
        painter.drawImage(0, 0, frame_);
    else
        painter.fillRect(rect(), kBackground);
    // The reported time covers drawing and painting, and only while a picture is set.
    if (painted && picture_)
        painted(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void CPictureView::mousePressEvent(QMouseEvent* event)
{
    if (!interactive_ || !ready_ || event->button() != Qt::LeftButton) {
        // Outside a drag the press moves the window, as anywhere else on it.
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // The press point starts the drag in the camera; later moves continue from it.
    renderer_.Camera().MoveDrag(p.x(), p.y());
    dragging_ = true;
    setFocus(Qt::MouseFocusReason);
    // Grabbing the mouse keeps moves and the release coming here even outside the widget.
    grabMouse();
}

void CPictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    renderer_.Camera().MoveDrag(p.x(), p.y());
    // The view is updated for each move before the repaint, which then takes the renderer path
    // because dragging_ is set.
    renderer_.UpdateView();
    update();
}

void CPictureView::mouseReleaseEvent(QMouseEvent* event)
{
    // A right release opens the menu only when no drag is under way; otherwise it falls through
    // and is ignored.
    if (event->button() == Qt::RightButton && interactive_ && ready_ && !dragging_) {
        if (contextMenu)
            contextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !dragging_) {
        event->ignore();
        return;
    }
    // The repaint after release goes through the sampler path again.
    dragging_ = false;
    releaseMouse();
    update();
}

void CPictureView::wheelEvent(QWheelEvent* event)
{
    // The wheel is ignored while the window is inactive or when the turn has no vertical part.
    if (!interactive_ || !ready_ || event->angleDelta().y() == 0 || !window()->isActiveWindow()) {
        event->ignore();
        return;
    }
    // Turning the wheel towards the user widens the view.
    renderer_.ZoomWheel(event->angleDelta().y() < 0);
    update();
}

void CPictureView::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only during a drag; every other key passes on.
    if (event->key() == Qt::Key_Escape && dragging_) {
        CancelDrag();
        return;
    }
    event->ignore();
}

void CPictureView::CancelDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    // Unlike a normal release, cancelling clears the camera's drag state.
    renderer_.Camera().ClearDrag();
    releaseMouse();
    update();
}

} // namespace corvid
