// Draws the sensor graph: the small graph of the 30 seconds around the current frame
// or the wide graph of a whole history recording, with its scale labels on the left
// and its three time labels below. The window's graph widgets and the print preview
// both draw through it.
#pragma once

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

#include "playback/SensorGraph.h"

class QPainter;
class QPoint;

namespace corvid {

enum class GraphArea { Small, Large };

// The texts around a graph: scale labels top to bottom (the +2 G, +1 G, 0, −1 G, −2 G
// lines at scale 2) and the time labels left, centre and right.
struct GraphTexts {
    std::array<QString, 5> scale;
    std::array<QString, 3> times;
};
GraphTexts SensorGraphTexts(const CSensorGraph& graph, GraphArea area, uint32_t current);

// Where the curves go inside a panel of the given size: 40 pixels of scale labels on
// the left, the time labels below (a 330 × 124 panel holds the 251 × 88 small graph
// at its own size).
QRect GraphRectIn(const QRect& panel);

// Draws the panel into `target`. With `print` the background is white and the texts
// black; otherwise the area is the greyed-text grey and the texts the meters' colours
// on a transparent background.
void PaintSensorGraph(QPainter& painter, const QRect& target, const CSensorGraph& graph, GraphArea area,
                      uint32_t current, bool print);

// One curve through `count` points in the painter's pen: a line from each point to
// the next, except that a line whose end lies above 0 or below yLimit is left out (the
// pen moves on to that point). With reduceColumns (on screen), the points that share
// a pixel column are reduced to the four that span it, so a long history costs about
// three lines a column rather than one a sample, with the same pixels; scaled (on
// paper) that would move pixels at the lines' ends, so every line is drawn there.
void DrawSampleCurve(QPainter& painter, uint32_t count, const std::function<QPoint(uint32_t)>& pointAt, int yLimit,
                     bool reduceColumns);

} // namespace corvid
