#include "ui/SensorGraphPainter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <vector>

#include "ui/SkinImages.h"

namespace corvid {

namespace {

const QColor kGreyedText(109, 109, 109);
const QColor kGrid(80, 80, 80);
const QColor kMark(10, 10, 10);
const QColor kScaleText(200, 200, 200);
const QColor kTimeText(170, 170, 0);
const QColor kCurves[] = {QColor(0, 0, 255), QColor(0, 170, 0), QColor(255, 0, 0)};   // Z, Y, X
constexpr int kLabelColumn = 40, kTop = 6, kRight = 39, kBottom = 30;

QPen Pen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(colour, 0, style);   // cosmetic: one device pixel at any scale
    pen.setCosmetic(true);
    return pen;
}

struct Area {
    int width, height;
    std::array<int, 5> gridY;
    std::array<int, 3> gridX;
    int yLimit;
};

const Area kSmall{CSensorGraph::kSmallWidth, CSensorGraph::kSmallHeight, {1, 22, 44, 66, 88}, {66, 125, 191}, 176};
const Area kLarge{CSensorGraph::kLargeWidth, CSensorGraph::kLargeHeight, {1, 30, 60, 90, 120}, {240, 478, 719}, 240};

// One curve of the samples [first, end) at the given x and y of each sample.
template <typename XOf, typename YOf>
void DrawCurve(QPainter& p, const std::vector<int16_t>& v, uint32_t first, uint32_t end, XOf xOf, YOf yOf, int yLimit,
               bool print) {
    if (first >= end) return;
    DrawSampleCurve(p, end - first, [&](uint32_t i) { return QPoint(xOf(first + i), yOf(v[first + i])); }, yLimit,
                    !print);
}

} // namespace

// Points of a polyline, where consecutive points on one x (many samples to a pixel
// column on a long history) are kept as the column's first, lowest, highest and last
// point: the chain through all of them covers exactly the vertical span those four
// do, and joins its neighbours at the same ends.
class ColumnPolyline {
public:
    ColumnPolyline(QPainter& p, bool reduce) : p_(p), reduce_(reduce) {}
    void Add(QPoint at)
    {
        if (!reduce_) {
            points_.push_back(at);
            return;
        }
        if (inColumn_ && at.x() == first_.x()) {
            if (at.y() < low_.y()) low_ = at;
            if (at.y() > high_.y()) high_ = at;
            last_ = at;
            return;
        }
        CloseColumn();
        inColumn_ = true;
        first_ = low_ = high_ = last_ = at;
    }
    // Draws what was added; the next point starts a new polyline.
    void Flush()
    {
        CloseColumn();
        // As separate lines: a polyline's joins are rasterised unlike lines that meet.
        lines_.clear();
        for (size_t i = 1; i < points_.size(); ++i)
            lines_.emplace_back(points_[i - 1], points_[i]);
        if (!lines_.empty()) p_.drawLines(lines_.data(), int(lines_.size()));
        points_.clear();
    }

private:
    void CloseColumn()
    {
        if (!inColumn_) return;
        inColumn_ = false;
        // first → low → high → last spans [low, high] whichever came first.
        for (QPoint at : {first_, low_, high_, last_})
            if (points_.empty() || points_.back() != at) points_.push_back(at);
    }

    QPainter& p_;
    const bool reduce_;
    std::vector<QPoint> points_;
    std::vector<QLine> lines_;
    bool inColumn_ = false;
    QPoint first_, low_, high_, last_;
};

void DrawSampleCurve(QPainter& p, uint32_t count, const std::function<QPoint(uint32_t)>& pointAt, int yLimit,
                     bool reduceColumns)
{
    if (count == 0) return;
    ColumnPolyline line(p, reduceColumns);
    line.Add(pointAt(0));
    for (uint32_t i = 1; i < count; ++i) {
        const QPoint to = pointAt(i);
        if (to.y() < 0 || to.y() > yLimit) line.Flush();
        line.Add(to);
    }
    line.Flush();
}

GraphTexts SensorGraphTexts(const CSensorGraph& graph, GraphArea area, uint32_t current) {
    GraphTexts t;
    const auto labels = CSensorGraph::ScaleLabels(graph.Scale());
    t.scale = {QString::fromStdString(labels[0]), QString::fromStdString(labels[1]), QStringLiteral("0.0"),
               QString::fromStdString(labels[2]), QString::fromStdString(labels[3])};
    if (graph.HasData())
        for (int i = 0; i < 3; ++i)
            t.times[i] = QString::fromStdString(
                GraphTimeText(area == GraphArea::Small ? graph.WindowTime(current, i) : graph.LargeTime(i)));
    return t;
}

QRect GraphRectIn(const QRect& panel) {
    return QRect(panel.x() + kLabelColumn, panel.y() + kTop, std::max(1, panel.width() - kLabelColumn - kRight),
                 std::max(1, panel.height() - kTop - kBottom));
}

void PaintSensorGraph(QPainter& p, const QRect& target, const CSensorGraph& g, GraphArea kind, uint32_t current,
                      bool print) {
    const Area& a = kind == GraphArea::Small ? kSmall : kLarge;
    const QRect rect = GraphRectIn(target);
    const GraphTexts texts = SensorGraphTexts(g, kind, current);
    p.save();
    QFont font = ViewerFont(12, true);
    p.setFont(font);

    // Texts: the scale at the grid lines, the times under the area.
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(print ? Qt::black : kScaleText);
    const double sy = double(rect.height()) / a.height;
    for (int i = 0; i < 5; ++i) {
        const int y = rect.y() + int(a.gridY[i] * sy);
        p.drawText(QRect(target.x(), y - 8, kLabelColumn - 4, 16), Qt::AlignRight | Qt::AlignVCenter, texts.scale[i]);
    }
    p.setPen(print ? Qt::black : kTimeText);
    const QRect timeRow(rect.x(), rect.bottom() + 4, rect.width(), 16);
    p.drawText(timeRow, Qt::AlignLeft | Qt::AlignVCenter, texts.times[0]);
    p.drawText(timeRow, Qt::AlignHCenter | Qt::AlignVCenter, texts.times[1]);
    p.drawText(timeRow, Qt::AlignRight | Qt::AlignVCenter, texts.times[2]);

    // The area in its own pixels, scaled to the rectangle.
    p.setClipRect(rect);
    p.translate(rect.topLeft());
    p.scale(double(rect.width()) / a.width, sy);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, a.width, a.height), print ? QColor(Qt::white) : kGreyedText);
    p.setPen(Pen(kGrid, Qt::DotLine));
    for (int y : a.gridY) p.drawLine(0, y, a.width, y);
    for (int x : a.gridX) p.drawLine(x, 0, x, a.height);

    if (g.Loading()) {
        p.setPen(print ? Qt::black : QColor(Qt::black));
        p.drawText(QRect(25, 36, 200, 16), Qt::AlignCenter, QStringLiteral("Now Loading..."));
        p.restore();
        return;
    }
    const uint32_t n = g.SampleCount();
    if (n == 0 || !g.HasData()) {
        p.restore();
        return;
    }
    current = std::min(current, n - 1);
    const std::vector<int16_t>* curves[] = {&g.Z(), &g.Y(), &g.X()};
    int cursorX = 0;
    if (kind == GraphArea::Small) {
        const uint32_t w0 = g.WindowStart(current), end = std::min(n, w0 + g.Window());
        auto xOf = [&](uint32_t f) { return g.SmallX(f - w0); };
        auto yOf = [&](int v) { return g.SmallY(v); };
        for (int c = 0; c < 3; ++c) {
            p.setPen(Pen(kCurves[c]));
            DrawCurve(p, *curves[c], w0, end, xOf, yOf, a.yLimit, print);
        }
        for (size_t m = 0; m < g.TriggerMarks().size(); ++m) {
            const uint32_t f = g.TriggerMarks()[m];
            if (f < w0 || f >= end) continue;
            const int x = xOf(f);
            p.setPen(Pen(kMark, Qt::DotLine));
            p.drawLine(x, 0, x, a.height);
            if (m < g.triggerLabels.size())
                p.drawText(QRect(x - 25, 73, 50, 13), Qt::AlignCenter, QString::fromStdString(g.triggerLabels[m]));
        }
        cursorX = xOf(current);
    } else {
        auto xOf = [&](uint32_t f) { return g.LargeX(f); };
        auto yOf = [&](int v) { return g.LargeY(v); };
        const auto& runs = g.Runs();
        for (int c = 0; c < 3; ++c) {
            p.setPen(Pen(kCurves[c]));
            for (size_t r = 0; r < runs.size(); ++r)
                DrawCurve(p, *curves[c], runs[r], r + 1 < runs.size() ? runs[r + 1] : n, xOf, yOf, a.yLimit, print);
        }
        for (size_t m = 0; m < g.TriggerMarks().size(); ++m) {
            if (g.TriggerMarks()[m] >= n) continue;
            const int x = xOf(g.TriggerMarks()[m]);
            p.setPen(Pen(kMark, Qt::DotLine));
            p.drawLine(x, 0, x, a.height);
        }
        cursorX = xOf(current);
    }
    // The cursor: a white frame 9 pixels wide around the current frame.
    const int left = std::max(0, cursorX - 4), right = std::min(a.width - 1, cursorX + 4);
    p.setPen(Pen(print ? QColor(Qt::black) : QColor(Qt::white)));
    p.setBrush(Qt::NoBrush);
    // An outlined QRect covers its width plus one pixel: edges at left and right.
    p.drawRect(QRect(left, 0, right - left, a.height - 1));
    p.restore();
}

} // namespace corvid
