/*
 * Drives one print: it begins the document, then for each page asks CPrintPages for the content,
 * lays it out for the device's printable size and paper, and draws it. Cancel is checked during
 * and after each page, and progress is reported. Failures abort the document and tell the user;
 * cancel and card removal end it and keep what was printed.
 */
#include "jobs/PrintJob.h"

#include "jobs/JobContext.h"
#include "tools/UserPrompt.h"

namespace corvid {

CPrintJob::CPrintJob(CPrintPages& pages, IPrintDevice& device, uint8_t layout, IUserPrompt* prompt,
                     std::string documentName)
    : pages_(pages), device_(device), layout_(layout), prompt_(prompt), documentName_(std::move(documentName)) {}

uint8_t CPrintJob::Fail() {
    // Without a prompt the failure is only returned.
    if (prompt_) prompt_->Tell(kPrintCaption, kPrintFailedText);
    return result = kFailed;
}

uint8_t CPrintJob::Run(JobContext& context) {
    pagesPrinted = 0;
    if (!device_.Begin(documentName_)) return Fail();
    const uint32_t pageCount = pages_.PageCount(layout_);
    // Integer share per page: 3 pages step 33, 66, 99. With 0 pages the loop is skipped and the
    // document ends empty.
    const int increment = pageCount ? int(100 / pageCount) : 100;
    int progress = 0;
    for (uint32_t page = 1; page <= pageCount; ++page) {
        // Device pages count from 0, CPrintPages pages from 1.
        if (!device_.StartPage(page - 1)) {
            device_.Abort();
            return Fail();
        }
        PrintPageContent content;
        // The callback lets Make stop in the middle of a page on cancel or card removal.
        const uint8_t made = pages_.Make(layout_, page, content, [&] { return context.CheckCancel(); });
        if (made == kCancelled || made == kCardRemoved) {
            device_.End();
            return result = made;
        }
        if (made != kDone) {
            device_.Abort();
            return Fail();
        }
        const PrintPageLayout layout =
            LayoutPaperPage(content.input, device_.Width(), device_.Height(), device_.PaperCode());
        if (!device_.Draw(layout, content.jpegs)) {
            device_.Abort();
            return Fail();
        }
        ++pagesPrinted;
        // Checked after the page is drawn, so a cancel here keeps every whole page.
        const uint8_t message = context.CheckCancel();
        if (message == kCancelled || message == kCardRemoved) {
            device_.End();
            return result = message;
        }
        progress += increment;
        context.Progress(progress);
    }
    if (!device_.End()) return Fail();
    return result = kDone;
}

} // namespace corvid
