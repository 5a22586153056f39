// The program's one look: every dialog, message box, menu, tooltip and scroll bar
// dark like the main window, with check boxes and radio buttons that stay readable
// on dark panels. Applied once at start; dialogs add no styling of their own.
#pragma once

#include <QPalette>
#include <QProxyStyle>

class QApplication;

namespace corvid {

// The colours of the dark look.
QPalette DarkPalette();

// Fusion with check marks and radio dots drawn light on dark, whatever the
// widget's own background.
class CDarkStyle : public QProxyStyle {
public:
    CDarkStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
};

// Sets the style, the palette and the tooltip sheet on the application.
void ApplyDarkStyle(QApplication& app);

} // namespace corvid
