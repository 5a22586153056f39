// The numeric edit of the history-search thresholds: digits and one decimal point.
#pragma once

#include <QLineEdit>

namespace corvid {

class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    // Characters go through the filter; keys that type nothing (arrows, Delete) pass.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace corvid
