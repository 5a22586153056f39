/*
 * Lays out print pages as lists of fill, outline, picture and text items. The preview uses fixed
 * units; the paper page scales to the device's printable width and height. Single layouts put one
 * picture in the upper half with its data lines below it, and four-up puts a 2 × 2 grid in
 * quadrants. A missing picture is drawn as an empty outline and moves the text. Text widths are
 * estimated in UTF-16 units from PrintTextUnits.
 */
#include "jobs/PrintLayout.h"

#include <cstdio>

#include "jobs/PrintPlan.h"

namespace corvid {

namespace {

PrintItem Fill(int x, int y, int w, int h, uint32_t argb) {
    PrintItem item;
    item.kind = PrintItemKind::Fill;
    item.x = x, item.y = y, item.width = w, item.height = h;
    item.argb = argb;
    return item;
}

PrintItem Outline(int x, int y, int w, int h) {
    // Outline and picture reuse Fill's rectangle with opaque black.
    PrintItem item = Fill(x, y, w, h, 0xFF000000u);
    item.kind = PrintItemKind::Outline;
    return item;
}

PrintItem Picture(int index, int x, int y, int w, int h) {
    PrintItem item = Fill(x, y, w, h, 0xFF000000u);
    item.kind = PrintItemKind::Picture;
    item.picture = index;
    return item;
}

PrintItem Text(std::string text, int x, int y, int em) {
    PrintItem item;
    item.kind = PrintItemKind::Text;
    item.x = x, item.y = y;
    // The width is an estimate, one em per unit plus a spare: with em 20 the footer "3/12" (4
    // units) gets 100.
    item.width = (PrintTextUnits(text) + 1) * em;
    item.height = em;
    item.text = std::move(text);
    return item;
}

// Adds the lines one below the other from `top`, `em` apart.
void AddLines(PrintPageLayout& out, const std::vector<std::string>& lines, int x, int top, int em) {
    for (size_t i = 0; i < lines.size(); ++i) out.items.push_back(Text(lines[i], x, top + int(i) * em, em));
}

std::string Repeat(const char* piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

int Width(const PrintPageInput& page, int height) {
    // A zero or negative picture size falls back to 2:1 and avoids a division by zero.
    if (page.pictureHeight <= 0 || page.pictureWidth <= 0) return 2 * height;
    // 64-bit product: a height of 300 for a 640 × 480 picture gives 400.
    return int(int64_t(height) * page.pictureWidth / page.pictureHeight);
}

} // namespace

int PrintTextUnits(const std::string& text) {
    int units = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length: 110xxxxx 2, 1110xxxx 3, 11110xxx 4; continuation and
        // invalid bytes count alone. "日" is 3 bytes and 1 unit.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        units += length == 4 ? 2 : 1;   // beyond the basic plane: a surrogate pair
        i += length;
    }
    return units;
}

std::string PrintFooter(uint32_t page, uint32_t pageCount) {
    char text[32];
    // Two 10-digit numbers and a slash fit in 32 bytes.
    std::snprintf(text, sizeof text, "%u/%u", page, pageCount);
    return text;
}

std::vector<std::string> PrintDataLines(const PrintPicture& p, uint8_t layout, uint32_t frameCount,
                                        bool accelerationLine, bool gpsLines) {
    // Every layout except four-up takes the longer, more padded labels.
    const bool one = layout != kPrintFourUp;
    char number[48];
    // Frames are shown from 1: frame 0 of 300 prints "1/300".
    std::snprintf(number, sizeof number, "%u/%u", p.frame + 1, frameCount);
    std::vector<std::string> lines;
    lines.push_back((one ? "フレームＮＯ．　　：" : "フレームＮＯ．　：") + std::string(number));
    lines.push_back((one ? "撮影日時　　　　　：" : "撮影日時　　：") + p.time);
    if (accelerationLine)
        lines.push_back((one ? "加速度　　　　　　：X　" : "加速度　　　：X") + p.accX + "　Y　" + p.accY + "　Z　" + p.accZ);
    if (gpsLines) {
        lines.push_back((one ? "ＧＰＳ測位座標　　　" : "ＧＰＳ測位座標　") + p.latitude);
        // Indented by full-width spaces, 10 or 8, the length of the latitude label in that layout.
        lines.push_back(Repeat("　", one ? 10 : 8) + p.longitude);
        lines.push_back((one ? "速度(GPS速度)　 　：" : "速度(GPS速度)　 ：") + p.speed + "km/h");
    }
    return lines;
}

PrintPageLayout LayoutPreviewPage(const PrintPageInput& page) {
    PrintPageLayout out;
    out.width = kPreviewWidth;
    out.height = kPreviewHeight;
    out.items.push_back(Fill(0, 0, kPreviewWidth, kPreviewHeight, 0xFF808080u));
    // A black rectangle offset by 3 sits behind the white sheet as its shadow.
    out.items.push_back(Fill(253, 8, 446, 630, 0xFF000000u));
    out.items.push_back(Fill(250, 5, 446, 630, 0xFFFFFFFFu));
    out.items.push_back(Outline(260, 15, 426, 590));
    if (page.layout != kPrintFourUp) {
        if (!page.pictures.empty()) {
            const PrintPicture& p = page.pictures.front();
            int c = 190;
            if (p.hasPicture) {
                out.items.push_back(Picture(0, 334, 41, 274, 137));
            } else {
                out.items.push_back(Outline(362, 41, 223, 137));
                // Without a picture the text starts 38 lower, below the narrower outline.
                c = 228;
            }
            // Frame number and time at c + 12 and c + 24; the acceleration line and
            // the GPS lines follow 12 apart.
            AddLines(out, PrintDataLines(p, page.layout, page.frameCount, page.accelerationLine, page.gpsLines), 362,
                     c + 12, 12);
        }
    } else {
        // At most four pictures; any beyond are not laid out.
        for (size_t i = 0; i < page.pictures.size() && i < 4; ++i) {
            const PrintPicture& p = page.pictures[i];
            // k is the column and r the row: i = 3 gives column 1, row 1, and a picture at 527,
            // 335.
            const int k = int(i % 2), r = int(i / 2);
            if (p.hasPicture) out.items.push_back(Picture(int(i), 304 + 223 * k, 50 + 285 * r, 116, 58));
            else out.items.push_back(Outline(300 + 223 * k, 50 + 285 * r, 111, 58));
            AddLines(out, PrintDataLines(p, page.layout, page.frameCount, page.accelerationLine, page.gpsLines),
                     300 + 223 * k, 285 * r + 120, 6);
        }
    }
    out.items.push_back(Text(PrintFooter(page.page, page.pageCount), 450, 610, 10));
    return out;
}

PrintPageLayout LayoutPaperPage(const PrintPageInput& page, int W, int H, int paperCode) {
    PrintPageLayout out;
    out.width = W;
    out.height = H;
    out.items.push_back(Outline(10, 10, W - 20, H - 90));
    const int size = PrintTextSize(paperCode, page.layout);
    if (page.layout != kPrintFourUp) {
        if (!page.pictures.empty()) {
            const PrintPicture& p = page.pictures.front();
            int t = size;
            const int h = H / 4, w = Width(page, h);
            int x = W / 2 - w / 2;
            // With H 1000: 666 − 500 − 20 = 146, so a 250-high picture ends at 396 and the text
            // starts at 520.
            const int y = 2 * H / 3 - 2 * (H / 4) - 20;
            int start = H / 2 + 20;
            if (p.hasPicture) {
                out.items.push_back(Picture(0, x, y, w, h));
            } else {
                out.items.push_back(Outline(W / 2 - W / 6, y, W / 3, h));
                // Without a picture the text follows 20 below the outline.
                start = y + h + 20;
            }
            // Text that would start low on the page gets smaller and moves up.
            if (int64_t(start) * 10 >= int64_t(H) * 8) {
                t /= 2;
                x = w / 6;
                // If eight lines of t do not fit below start, they are lifted by seven lines, then
                // kept above the bottom band of H − 90.
                if (H - 8 * t < start) start -= 7 * t;
                if (start > H - 90) start = H - 7 * t - 90;
            }
            AddLines(out, PrintDataLines(p, page.layout, page.frameCount, page.accelerationLine, page.gpsLines), x,
                     start, t);
        }
    } else {
        for (size_t i = 0; i < page.pictures.size() && i < 4; ++i) {
            const PrintPicture& p = page.pictures[i];
            const int c = int(i % 2), r = int(i / 2);
            // Each row of cells is H / 2 − 90 high; the second row starts there.
            const int row = r * (H / 2 - 90);
            int t = size;
            const int h = H / 8, w = Width(page, h);
            int x = c * W / 2 + W / 4 - w / 2;
            const int y = row + H / 3 - 2 * (H / 8) - 10;
            int start = row + H / 4 + 20;
            if (p.hasPicture) {
                out.items.push_back(Picture(int(i), x, y, w, h));
            } else {
                out.items.push_back(Outline(x, y, w, h));
                start = y + h + 10;
            }
            // Text starting at or past the cell's bottom is halved and moved right by 3w / 4
            // beside the picture.
            const int bottom = row + H / 2 - 90;
            if (start >= bottom) {
                t /= 2;
                x += 3 * w / 4;
                if (bottom - 8 * t < start) start -= 7 * t;
                if (start > bottom - 90) start = bottom - 7 * t - 90;
            }
            AddLines(out, PrintDataLines(p, page.layout, page.frameCount, page.accelerationLine, page.gpsLines), x,
                     start, t);
        }
    }
    const std::string footer = PrintFooter(page.page, page.pageCount);
    const int units = PrintTextUnits(footer) + 1;
    // Roughly centred: half the estimated width (10 per unit at em 20) left of the middle, 50
    // above the bottom.
    PrintItem item = Text(footer, W / 2 - 10 * units, H - 50, 20);
    out.items.push_back(item);
    return out;
}

} // namespace corvid
