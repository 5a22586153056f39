// The recording list (control 1080): a report list with grid lines, a check box per
// row and full-row selection. Its six columns and their headers follow the kind
// shown; the window decides the order of the rows.
#pragma once

#include "app/RecordingLists.h"

#include <QTreeWidget>

namespace corvid {

class CRecordingList : public QTreeWidget {
    Q_OBJECT
public:
    explicit CRecordingList(QWidget* parent = nullptr);

    // Deletes the columns and inserts the six again with the headers of `kind`.
    void SetColumns(uint8_t kind);
    // Deletes all rows, then one row per recording in list order, ticked where its
    // selection byte is 1.
    void Fill(const ListRows& rows, const std::vector<uint8_t>& selected);
    void Clear() { clear(); }

    int RowCount() const { return topLevelItemCount(); }
    bool Ticked(int row) const;
    void SetTicked(int row, bool ticked);
    void SetAllTicked(bool ticked);
    // The texts of row `row` as shown (columns 1 to 5) and its check box.
    ShownRow Row(int row) const;
    std::vector<ShownRow> Rows() const;
    // Puts the rows in the order given (indexes of the present rows).
    void Reorder(const std::vector<size_t>& order);

Q_SIGNALS:
    void ColumnClicked(int column);
};

} // namespace corvid
