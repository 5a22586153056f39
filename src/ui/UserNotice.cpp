/*
 * Shows the notice as a modal, icon-less box with only OK, blocking in exec() until it is closed;
 * `topmost` adds the stay-on-top window flag.
 */
#include "ui/UserNotice.h"

#include <QMessageBox>

namespace corvid {

void CMessageBoxNotice::Show(const QString& caption, const QString& text, bool topmost)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
    if (topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace corvid
