/*
 * Adapts a Qt paged device to IPrintDevice. Begin starts the painter, which also opens the first
 * page. StartPage adds later pages, Draw paints one layout through PaintPrintPage, and End or
 * Abort stops the painter, with Abort then running the discard callback. Sizes are hundredths of
 * an inch of device pixels.
 */
#include "print/QtPrintDevice.h"

#include <QPageSize>

#include "print/PrintPagePainter.h"

namespace corvid {

int PaperCodeOf(const QPageSize& size) {
    // Page sizes not listed here, custom ones included, yield 0.
    switch (size.id()) {
    case QPageSize::A3: return 8;
    case QPageSize::A3Extra: return 63;
    case QPageSize::A4: return 9;
    case QPageSize::A4Small: return 10;
    case QPageSize::A4Extra: return 53;
    case QPageSize::A4Plus: return 60;
    case QPageSize::A5: return 11;
    case QPageSize::A5Extra: return 64;
    case QPageSize::A2: return 66;
    case QPageSize::Letter: return 1;
    case QPageSize::Legal: return 5;
    case QPageSize::B4: return 12;
    case QPageSize::B5: return 13;
    default: return 0;
    }
}

CQtPrintDevice::CQtPrintDevice(QPagedPaintDevice& device, std::function<void()> abort)
    : device_(device), abort_(std::move(abort)) {}

CQtPrintDevice::~CQtPrintDevice() {
    // Ends a painter still active so the device is not left mid-document.
    if (painter_.isActive()) painter_.end();
}

bool CQtPrintDevice::Begin(const std::string&) {
    return painter_.begin(&device_);
}

int CQtPrintDevice::Width() const {
    const int dpi = device_.logicalDpiX();
    // Example: 2480 pixels at 300 dpi give 248000 / 300 = 826; the 64-bit product keeps large
    // devices from overflowing, and a zero dpi yields 0.
    return dpi > 0 ? int(int64_t(device_.width()) * 100 / dpi) : 0;
}

int CQtPrintDevice::Height() const {
    const int dpi = device_.logicalDpiY();
    return dpi > 0 ? int(int64_t(device_.height()) * 100 / dpi) : 0;
}

int CQtPrintDevice::PaperCode() const {
    return PaperCodeOf(device_.pageLayout().pageSize());
}

bool CQtPrintDevice::StartPage(uint32_t index) {
    // Beginning the painter started the first page.
    return painter_.isActive() && (index == 0 || device_.newPage());
}

bool CQtPrintDevice::Draw(const PrintPageLayout& page, const std::vector<std::vector<uint8_t>>& jpegs) {
    if (!painter_.isActive()) return false;
    // The page's hundredths of an inch onto the device's pixels.
    const QRectF target(0, 0, page.width * device_.logicalDpiX() / 100.0, page.height * device_.logicalDpiY() / 100.0);
    PaintPrintPage(painter_, target, page, PrintPictureImages(jpegs));
    return true;
}

bool CQtPrintDevice::End() {
    // An inactive painter counts as already ended.
    return !painter_.isActive() || painter_.end();
}

void CQtPrintDevice::Abort() {
    if (painter_.isActive()) painter_.end();
    if (abort_) abort_();
}

} // namespace corvid
