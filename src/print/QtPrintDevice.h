// IPrintDevice over a Qt paged device: a QPrinter (a printer, or its PDF mode) or a
// QPdfWriter. Pages are painted with PaintPrintPage in hundredths of an inch of the
// device's printable area.
#pragma once

#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>

#include "jobs/PrintJob.h"

namespace corvid {

// The size code (PrintTextSize) of a Qt page size: A3 8, A4 9, A5 11, A2 66, …; 0
// for a paper without one of these.
int PaperCodeOf(const QPageSize& size);

class CQtPrintDevice : public IPrintDevice {
public:
    // `device` must outlive this object; `abort` throws the document away (the
    // printer's abort, or removing a PDF file).
    explicit CQtPrintDevice(QPagedPaintDevice& device, std::function<void()> abort = {});
    ~CQtPrintDevice() override;

    bool Begin(const std::string& documentName) override;
    int Width() const override;
    int Height() const override;
    int PaperCode() const override;
    bool StartPage(uint32_t index) override;
    bool Draw(const PrintPageLayout& page, const std::vector<std::vector<uint8_t>>& jpegs) override;
    bool End() override;
    void Abort() override;

private:
    QPagedPaintDevice& device_;
    std::function<void()> abort_;
    QPainter painter_;
};

} // namespace corvid
