// The pages of a printout as lists of things to draw: the preview's 942 × 655 pixel
// page and the paper page in hundredths of an inch are laid out here, and one
// painter draws either list on any surface, so the preview shows the page the
// printer gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvid {

// One picture of a page and the frame's data texts (as the viewer session refreshes
// them for an export).
struct PrintPicture {
    uint32_t frame = 0;          // 0-based
    bool hasPicture = false;     // false: an empty frame is drawn in its place
    std::string time;            // "%Y/%m/%d[%a] %H:%M:%S"
    std::string accX, accY, accZ;
    std::string latitude, longitude, speed;
};

// What a page shows.
struct PrintPageInput {
    uint8_t layout = 1;              // kPrintOneUp or kPrintFourUp
    uint32_t page = 1;               // from 1
    uint32_t pageCount = 1;
    uint32_t frameCount = 0;         // the recording's, for the frame-number line
    bool accelerationLine = true;
    bool gpsLines = true;
    std::vector<PrintPicture> pictures;   // the page's: one, or up to four
    int pictureWidth = 2, pictureHeight = 1;   // the pictures' shape (paper layout)
};

enum class PrintItemKind : uint8_t {
    Fill,      // a rectangle filled with `argb`
    Outline,   // a rectangle drawn with a black pen of width 1
    Picture,   // picture `picture` of the page stretched into the rectangle
    Text,      // one line of text: the rectangle is (x, y, (characters + 1) × em, em)
};

struct PrintItem {
    PrintItemKind kind = PrintItemKind::Fill;
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t argb = 0xFF000000u;
    int picture = -1;
    std::string text;   // UTF-8
    int Em() const { return height; }
};

// A page: its size in its own units and what is drawn on it, in order. All text is
// filled black as one path after the other items.
struct PrintPageLayout {
    int width = 0, height = 0;
    std::vector<PrintItem> items;
};

// The preview's page image (942 × 655 pixels).
inline constexpr int kPreviewWidth = 942;
inline constexpr int kPreviewHeight = 655;
PrintPageLayout LayoutPreviewPage(const PrintPageInput& page);

// The paper page: `width` × `height` hundredths of an inch from the printable origin,
// the paper's size code choosing the text size (PrintTextSize).
PrintPageLayout LayoutPaperPage(const PrintPageInput& page, int width, int height, int paperCode);

// The data lines of one picture in the layout's wording: frame number, time, then
// the acceleration line and the three GPS lines when asked for.
std::vector<std::string> PrintDataLines(const PrintPicture& picture, uint8_t layout, uint32_t frameCount,
                                        bool accelerationLine, bool gpsLines);

// The footer "page/pages".
std::string PrintFooter(uint32_t page, uint32_t pageCount);

// Characters of a UTF-8 text as the layout counts them (UTF-16 units).
int PrintTextUnits(const std::string& text);

} // namespace corvid
