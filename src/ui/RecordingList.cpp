/*
 * A single-selection QTreeWidget used as a flat table, with no expanding, whole-row selection, a
 * check box in column 0 and five text columns. SetColumns rebuilds the headers for a recording
 * kind, Fill builds the rows from ListRows and selection bytes, and Row and Rows read them back.
 * Sorting is off: header clicks are passed on as ColumnClicked, so the owner can work out an order
 * and apply it with Reorder.
 */
#include "ui/RecordingList.h"

#include <QHeaderView>

namespace corvid {

CRecordingList::CRecordingList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header's signal is forwarded directly to this widget's own signal.
    connect(header(), &QHeaderView::sectionClicked, this, &CRecordingList::ColumnClicked);
    // Grid lines between the cells; the panel colours of the window.
    setStyleSheet(QStringLiteral(
        "QTreeWidget { background: rgb(61,61,61); color: rgb(255,255,0); gridline-color: rgb(110,110,110);"
        " alternate-background-color: rgb(61,61,61); }"
        "QTreeWidget::item { border-right: 1px solid rgb(110,110,110); border-bottom: 1px solid rgb(110,110,110); }"
        "QTreeWidget::item:selected { background: rgb(50,50,205); color: white; }"
        "QHeaderView::section { background: rgb(90,90,90); color: rgb(230,230,230); border: 1px solid rgb(110,110,110);"
        " padding-left: 3px; }"));
    // The list starts with the headers of the continuous kind.
    SetColumns(kKindContinuous);
}

void CRecordingList::SetColumns(uint8_t kind)
{
    // Dropping to zero columns first removes the old ones before the fresh set is made.
    setColumnCount(0);
    setColumnCount(kListColumnCount);
    QStringList headers;
    for (int c = 0; c < kListColumnCount; ++c)
        headers << QString::fromUtf8(ListColumnHeader(c, kind));
    setHeaderLabels(headers);
    for (int c = 0; c < kListColumnCount; ++c) {
        setColumnWidth(c, kListColumnWidths[c]);
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void CRecordingList::Fill(const ListRows& rows, const std::vector<uint8_t>& selected)
{
    clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const ListRow& r = rows.rows[i];
        // Column 0 holds only a space beside the check box; columns 1 to 5 are in the order that
        // Row reads back.
        auto* item = new QTreeWidgetItem(QStringList{QStringLiteral(" "), QString::fromStdString(r.no),
                                                     QString::fromStdString(r.time),
                                                     QString::fromStdString(r.periodOrTrigger),
                                                     QString::fromStdString(r.deviceId),
                                                     QString::fromStdString(r.cardId)});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A row is ticked only when its byte is exactly 1, and rows past the end of selected are
        // unticked. For example, selected {1, 0, 2} with four rows ticks row 0 only.
        item->setCheckState(0, i < selected.size() && selected[i] == 1 ? Qt::Checked : Qt::Unchecked);
        items << item;
    }
    addTopLevelItems(items);
}

bool CRecordingList::Ticked(int row) const
{
    // A row out of range has no item and reads as unticked.
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CRecordingList::SetTicked(int row, bool ticked)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void CRecordingList::SetAllTicked(bool ticked)
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        SetTicked(i, ticked);
}

ShownRow CRecordingList::Row(int row) const
{
    // A row out of range yields a default ShownRow.
    ShownRow shown;
    if (const QTreeWidgetItem* item = topLevelItem(row)) {
        shown.ticked = item->checkState(0) == Qt::Checked;
        shown.texts = {item->text(1).toStdString(), item->text(2).toStdString(), item->text(3).toStdString(),
                       item->text(4).toStdString(), item->text(5).toStdString()};
    }
    return shown;
}

std::vector<ShownRow> CRecordingList::Rows() const
{
    std::vector<ShownRow> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        rows.push_back(Row(i));
    return rows;
}

void CRecordingList::Reorder(const std::vector<size_t>& order)
{
    QList<QTreeWidgetItem*> items;
    // Taking items from the last one and prepending each keeps their present order and empties the
    // widget.
    while (topLevelItemCount() > 0)
        items.prepend(takeTopLevelItem(topLevelItemCount() - 1));
    QList<QTreeWidgetItem*> sorted;
    // Indexes out of range are skipped, and rows not named in order are left out of the list. For
    // example, order {2, 0} over three rows shows the former row 2, then row 0.
    for (size_t i : order)
        if (i < size_t(items.size()))
            sorted << items[qsizetype(i)];
    addTopLevelItems(sorted);
}

} // namespace corvid
