/*
 * Paints the shared sensor graph at current_ through PaintSensorGraph. It turns left presses
 * inside the curves' rectangle into an x in graph pixels for clicked. The graph is held by
 * reference, so it must outlive the view.
 */
#include "ui/SensorGraphView.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvid {

CSensorGraphView::CSensorGraphView(const CSensorGraph& graph, GraphArea area, QWidget* parent)
    : QWidget(parent), graph_(graph), area_(area) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CSensorGraphView::SetCurrent(uint32_t frame) {
    if (frame == current_) return;
    current_ = frame;
    update();
}

int CSensorGraphView::GraphX(int widgetX) const {
    const QRect r = GraphRect();
    const int width = area_ == GraphArea::Small ? CSensorGraph::kSmallWidth : CSensorGraph::kLargeWidth;
    // Computed in 64 bits. For example, with a rectangle twice the graph's width, a point 100
    // widget pixels right of its left edge gives 50.
    return int((int64_t(widgetX) - r.x()) * width / r.width());
}

void CSensorGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSensorGraph(painter, rect(), graph_, area_, current_, false);
}

void CSensorGraphView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Other presses and presses outside the curves go to the base class.
    if (event->button() != Qt::LeftButton || !GraphRect().contains(at)) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (clicked) clicked(GraphX(at.x()));
}

} // namespace corvid
