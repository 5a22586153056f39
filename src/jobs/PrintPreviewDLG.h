// "印刷プレビュー": the printout's pages as they will be printed, one or four pictures
// a page, paging, the printer settings and the print itself (job kind 5 under the
// progress window).
#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

#include "jobs/PrintPages.h"

class QLabel;
class QPrinter;
class QPushButton;

namespace corvid {

class CComProgDLG;
struct IUserPrompt;

class CPrintPreviewDLG : public QDialog {
    Q_OBJECT
public:
    // `pages` (the session, the renderer and the series) must outlive the dialog.
    explicit CPrintPreviewDLG(CPrintPages& pages, QWidget* parent = nullptr);
    ~CPrintPreviewDLG() override;

    uint8_t Layout() const { return layout_; }
    uint32_t Page() const { return page_; }
    uint32_t PageCount() const { return pageCount_; }
    // The page image as last drawn (942 × 655).
    const QImage& PageImage() const { return image_; }
    // The printer chosen with プリンタ設定 (null until one is chosen).
    QPrinter* ChosenPrinter() const { return printerChosen_ ? printer_.get() : nullptr; }

    // Questions and messages (message boxes unless replaced).
    void SetPrompt(IUserPrompt* prompt);
    // The platform's printer settings dialog: true when the user chose OK (a
    // QPrintDialog by default; it offers printing into a PDF file).
    std::function<bool(QPrinter&)> runPrinterSetup;
    // Called with the progress window just before the print job runs under it.
    std::function<void(CComProgDLG&)> beforeJob;
    // The default printer's name ("" when there is none).
    std::function<QString()> defaultPrinterName;

    void OnOneUp();      // 12512
    void OnFourUp();     // 12513
    void OnPrevious();   // 12514
    void OnNext();       // 12515
    void OnPrinterSetup();   // 12511
    void OnPrint();      // 12510
    // The open card went away: closes as cancelled.
    void CardRemoved() { reject(); }

protected:
    bool event(QEvent* event) override;

private:
    void ShowPage();
    void UpdateButtons();

    CPrintPages& pages_;
    std::unique_ptr<IUserPrompt> ownPrompt_;
    IUserPrompt* prompt_;
    uint8_t layout_ = kPrintOneUp;
    uint32_t page_ = 1;
    uint32_t pageCount_ = 1;
    QImage image_;
    std::unique_ptr<QPrinter> printer_;
    bool printerChosen_ = false;
    QLabel* area_;             // 12500
    QPushButton* print_;       // 12510
    QPushButton* setup_;       // 12511
    QPushButton* oneUp_;       // 12512
    QPushButton* fourUp_;      // 12513
    QPushButton* previous_;    // 12514
    QPushButton* next_;        // 12515
    QPushButton* close_;       // 2
};

} // namespace corvid
