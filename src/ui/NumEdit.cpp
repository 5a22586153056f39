/*
 * Filters typed characters with NumEditAccepts before the line edit sees them.
 */
#include "ui/NumEdit.h"

#include "ui/SkinLogic.h"

#include <QKeyEvent>

namespace corvid {

void CNumEdit::keyPressEvent(QKeyEvent* event)
{
    // Backspace passes unchecked, like keys that type nothing.
    if (event->key() == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const std::u32string current = text().toStdU32String();
    // Each typed character is checked against the text as it stood before the key. One rejected
    // character drops the whole key, and accepting the event stops it from going further.
    for (char32_t c : typed.toStdU32String()) {
        if (!NumEditAccepts(current, c)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace corvid
