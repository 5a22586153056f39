/*
 * Owner-drawn single-selection list. The delegate paints each row as a rounded, inset rectangle
 * over the list's own background brush. Text is shown through the shared ellipsis rule in
 * ShownText. mousePressEvent passes a press on to the list only when PressHitsItem says it lands
 * on an item.
 */
#include "ui/DSListCtrl.h"

#include "app/RecordingLists.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace corvid {

namespace {

const QColor kYellow(255, 255, 0);
const QColor kItemColour(61, 61, 61);

class ItemDelegate : public QStyledItemDelegate {
public:
    // The list becomes the delegate's parent and owns it.
    ItemDelegate(CDSListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Every row has the same fixed height, whatever its content, matching setUniformItemSizes.
        return QSize(option.rect.width(), kListItemHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = list_->palette();
        const QColor text = selected ? palette.color(QPalette::HighlightedText) : kYellow;
        const QBrush fill = selected ? palette.brush(QPalette::Highlight) : QBrush(kItemColour);
        // The whole cell is cleared with the list brush first, so the 3-pixel margin around the
        // rounded shape shows the background.
        painter->fillRect(option.rect, list_->Background());
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF item = QRectF(option.rect).adjusted(3, 3, -3, -3);
        QPainterPath path;
        path.addRoundedRect(item, 4, 4); // corner ellipse 8 x 8
        painter->fillPath(path, fill);
        painter->setPen(text);
        painter->setFont(option.font);
        // The text gets 10 pixels of padding on each side and is the ellipsized form, not the raw
        // item text.
        const QRect textRect = option.rect.adjusted(10, 0, -10, 0);
        painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                          CDSListCtrl::ShownText(index.data(Qt::DisplayRole).toString()));
        painter->restore();
    }

private:
    CDSListCtrl* list_;
};

} // namespace

CDSListCtrl::CDSListCtrl(QWidget* parent, QBrush background) : QListWidget(parent), background_(std::move(background))
{
    // Uniform item sizes let the view skip measuring each row, which the fixed sizeHint allows.
    setUniformItemSizes(true);
    setItemDelegate(new ItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    QPalette p = palette();
    p.setBrush(QPalette::Base, background_);
    p.setColor(QPalette::Text, kYellow);
    setPalette(p);
    setAutoFillBackground(true);
}

QString CDSListCtrl::ShownText(const QString& text)
{
    return QString::fromStdString(EllipsizeText(text.toStdString()));
}

void CDSListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The row under point (1,1) is the first visible one. indexAt gives row -1 when no item is
    // there, so the value is clamped to 0.
    const int firstVisible = count() > 0 ? std::max(0, indexAt(QPoint(1, 1)).row()) : 0;
    // A press that hits no item is dropped, so the current selection stays.
    if (!PressHitsItem(event->position().toPoint().y(), count(), firstVisible))
        return;
    QListWidget::mousePressEvent(event);
}

} // namespace corvid
