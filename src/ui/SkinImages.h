// The skin pictures: SVG resources (":/skin/NNNNN.svg") rendered at the size of the
// control that shows them, and the fonts of the viewer.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>

#include <array>

namespace corvid {

// Makes the compiled-in resources available (call once before the first picture).
void InitSkinResources();

// Picture `number` drawn at `size` (its own size when `size` is empty), with a
// transparent background where the picture has none. A null image when there is no
// such picture.
QImage RenderSkinPicture(int number, QSize size = {});

// Pixels of exactly the key colour become transparent (the position bar's window).
QImage ApplyColourKey(const QImage& image, QRgb key);

// A button's pictures: base + 0 normal, + 1 hover, + 2 pressed, + 3 disabled, + 4 on.
using ButtonPictures = std::array<QImage, 5>;
ButtonPictures LoadButtonPictures(int base, QSize size);

// Noto Sans CJK JP at a pixel height, optionally bold.
QFont ViewerFont(int pixelSize, bool bold = false);
// Sets the application's font (Noto Sans CJK JP 12 px).
void ApplyViewerFont();

} // namespace corvid
