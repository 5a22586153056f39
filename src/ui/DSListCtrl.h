// The owner-drawn list box of the playlist and the trigger list: 37-pixel items
// drawn as rounded rectangles, yellow text on dark grey, long texts cut with an
// ellipsis; a press below the last item changes nothing.
#pragma once

#include <QBrush>
#include <QListWidget>

namespace corvid {

class CDSListCtrl : public QListWidget {
    Q_OBJECT
public:
    // The list's own brush: solid RGB (62,62,62) unless the owner gives another.
    explicit CDSListCtrl(QWidget* parent = nullptr, QBrush background = QBrush(QColor(62, 62, 62)));

    const QBrush& Background() const { return background_; }
    // The text an item shows (the ellipsis applied).
    static QString ShownText(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QBrush background_;
};

} // namespace corvid
