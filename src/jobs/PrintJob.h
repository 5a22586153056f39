// Printing (job kind 5): every page of the printout drawn onto a print device, with
// progress, cancellation and card removal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/Job.h"
#include "jobs/PrintPages.h"

namespace corvid {

struct IUserPrompt;

// Where the pages go: a printer, or a PDF file. Sizes are in hundredths of an inch
// of the printable area.
class IPrintDevice {
public:
    virtual ~IPrintDevice() = default;
    // Starts the document; false when the device cannot print.
    virtual bool Begin(const std::string& documentName) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The paper's size code (PrintTextSize).
    virtual int PaperCode() const = 0;
    // Starts page `index` (from 0); false on failure.
    virtual bool StartPage(uint32_t index) = 0;
    // Draws a laid-out page and its pictures; false on failure.
    virtual bool Draw(const PrintPageLayout& page, const std::vector<std::vector<uint8_t>>& jpegs) = 0;
    // Ends the document (what was printed stays); false on failure.
    virtual bool End() = 0;
    // Throws the document away after a failure.
    virtual void Abort() = 0;
};

inline constexpr const char* kPrintCaption = "印刷";
inline constexpr const char* kPrintFailedText = "印刷に失敗しました。";

class CPrintJob : public IJob {
public:
    CPrintJob(CPrintPages& pages, IPrintDevice& device, uint8_t layout, IUserPrompt* prompt = nullptr,
              std::string documentName = "Corvid Mono");

    // 0 done, 1 failed (reported), 2 cancelled, 4 card removed. A cancelled or
    // interrupted print ends its document after the last whole page.
    uint8_t Run(JobContext& context) override;

    uint8_t result = 0;
    uint32_t pagesPrinted = 0;

private:
    uint8_t Fail();

    CPrintPages& pages_;
    IPrintDevice& device_;
    uint8_t layout_;
    IUserPrompt* prompt_;
    std::string documentName_;
};

} // namespace corvid
