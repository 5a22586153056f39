/*
 * Dark look for the whole application. DarkPalette defines the colours. CDarkStyle wraps Fusion,
 * forces that palette in polish, and redraws check box and radio indicators itself. ApplyDarkStyle
 * installs the style, the palette and a tooltip style sheet on the application. Any element not
 * handled in drawPrimitive is drawn by Fusion.
 */
#include "ui/DarkStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace corvid {

namespace {

const QColor kWindow(53, 53, 53);
const QColor kBase(35, 35, 35);
const QColor kAlternate(61, 61, 61);
const QColor kButton(72, 72, 72);
const QColor kText(230, 230, 230);
const QColor kDisabledText(128, 128, 128);
const QColor kHighlight(50, 90, 190);
const QColor kFrame(170, 170, 170);
const QColor kFrameDisabled(100, 100, 100);
const QColor kIndicatorBox(28, 28, 28);

// Draws a check indicator inside r. The box is inset by half a pixel so the outline stays within
// r. It is filled dark when unchecked and with the highlight colour, or grey when disabled,
// otherwise.
void DrawCheck(QPainter* p, const QRect& r, Qt::CheckState state, bool enabled)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(enabled ? kFrame : kFrameDisabled, 1.2));
    p->setBrush(state == Qt::Unchecked ? kIndicatorBox : (enabled ? kHighlight : kFrameDisabled));
    p->drawRoundedRect(box, 2, 2);
    const QColor mark = enabled ? QColor(255, 255, 255) : kDisabledText;
    if (state == Qt::Checked) {
        QPainterPath tick;
        // The tick is placed at fractions of the box. Its pen width is at least 1.6: for a
        // 16-pixel r the box is 15 wide, giving 15/7, about 2.14.
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
        tick.lineTo(box.left() + box.width() * 0.80, box.top() + box.height() * 0.28);
        p->setPen(QPen(mark, std::max(1.6, box.width() / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
    } else if (state == Qt::PartiallyChecked) {
        p->setPen(QPen(mark, 2));
        // Partial state draws a horizontal dash inset 3 pixels from each side.
        p->drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.right() - 3, box.center().y()));
    }
    p->restore();
}

} // namespace

QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, kWindow);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, kBase);
    p.setColor(QPalette::AlternateBase, kAlternate);
    p.setColor(QPalette::ToolTipBase, QColor(43, 43, 43));
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, kButton);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, QColor(255, 90, 90));
    p.setColor(QPalette::Light, QColor(100, 100, 100));
    p.setColor(QPalette::Midlight, QColor(85, 85, 85));
    p.setColor(QPalette::Mid, QColor(45, 45, 45));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, QColor(10, 10, 10));
    p.setColor(QPalette::Highlight, kHighlight);
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(120, 170, 255));
    p.setColor(QPalette::LinkVisited, QColor(170, 140, 255));
    // Disabled text in window, field and button roles turns grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kDisabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(45, 45, 45));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(60, 60, 60));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, kDisabledText);
    return p;
}

// Fusion does all drawing that this proxy does not override.
CDarkStyle::CDarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void CDarkStyle::polish(QPalette& palette)
{
    // The style's palette overrides any palette passed in, so widgets end up with the dark
    // colours.
    palette = DarkPalette();
}

void CDarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        // State_On is tested before State_NoChange, so it takes precedence.
        const Qt::CheckState state = (option->state & State_On)        ? Qt::Checked
                                     : (option->state & State_NoChange) ? Qt::PartiallyChecked
                                                                        : Qt::Unchecked;
        // The indicator is the largest square centred in the option rect; for example a 20x16 rect
        // gives a 16x16 box.
        const int side = std::min(option->rect.width(), option->rect.height());
        QRect box(0, 0, side, side);
        box.moveCenter(option->rect.center());
        DrawCheck(painter, box, state, enabled);
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const int side = std::min(option->rect.width(), option->rect.height());
        // side - 1 keeps the 1.2-pixel ring stroke inside the rect.
        QRectF ring(0, 0, side - 1, side - 1);
        ring.moveCenter(QRectF(option->rect).center());
        painter->setPen(QPen(enabled ? kFrame : kFrameDisabled, 1.2));
        painter->setBrush(kIndicatorBox);
        painter->drawEllipse(ring);
        if (option->state & State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? QColor(120, 170, 255) : kDisabledText);
            // The dot is inset 28% of the side on each edge; side 16 gives an inset of 4.48, so
            // the dot is about 6 pixels across.
            const qreal inset = side * 0.28;
            painter->drawEllipse(ring.adjusted(inset, inset, -inset, -inset));
        }
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ApplyDarkStyle(QApplication& app)
{
    // QApplication takes ownership of the style object.
    app.setStyle(new CDarkStyle);
    // The palette is set explicitly as well, so widgets that read the application palette get the
    // dark colours.
    QApplication::setPalette(DarkPalette());
    // Tooltips keep a visible edge against the dark window.
    app.setStyleSheet(QStringLiteral(
        "QToolTip { color: rgb(230,230,230); background-color: rgb(43,43,43); border: 1px solid rgb(130,130,130);"
        " padding: 2px; }"));
}

} // namespace corvid
