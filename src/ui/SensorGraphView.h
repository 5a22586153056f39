// A graph panel of the main window (5000: the small graph; 6100: the history graph):
// draws the window's sensor graph at the current frame and reports clicks on the
// curves' area with their x in graph pixels.
#pragma once

#include <QWidget>

#include <functional>

#include "ui/SensorGraphPainter.h"

namespace corvid {

class CSensorGraphView : public QWidget {
    Q_OBJECT
public:
    CSensorGraphView(const CSensorGraph& graph, GraphArea area, QWidget* parent = nullptr);

    void SetCurrent(uint32_t frame);
    uint32_t Current() const { return current_; }
    GraphArea Area() const { return area_; }
    // The texts shown around the curves now.
    GraphTexts Texts() const { return SensorGraphTexts(graph_, area_, current_); }
    // The curves' rectangle in widget pixels.
    QRect GraphRect() const { return GraphRectIn(rect()); }
    // x of a widget point in the graph's own pixels (0 … 250 or 0 … 955).
    int GraphX(int widgetX) const;

    // A press on the curves' area: x in the graph's own pixels.
    std::function<void(int graphX)> clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const CSensorGraph& graph_;
    GraphArea area_;
    uint32_t current_ = 0;
};

} // namespace corvid
