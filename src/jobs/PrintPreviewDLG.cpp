/*
 * Preview dialog over CPrintPages. Each page change remakes that page's content, lays it out at
 * the preview size and paints it into an image shown in a label, using the same painter the
 * printer uses. Layout, page and page count change together: switching layout maps the page first,
 * then recounts. A printer comes from the settings dialog or is the default at print time, and
 * printing runs a CPrintJob under the progress window, after which the page is drawn again.
 */
#include "jobs/PrintPreviewDLG.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPageLayout>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "jobs/ComProgDLG.h"
#include "jobs/JobKinds.h"
#include "jobs/PrintJob.h"
#include "platform/Messages.h"
#include "print/PrintPagePainter.h"
#include "print/QtPrintDevice.h"
#include "tools/UserPrompt.h"
#include "ui/MessageEvent.h"

namespace corvid {

namespace {

// Questions and messages as message boxes over the preview.
class BoxPrompt : public IUserPrompt {
public:
    explicit BoxPrompt(QWidget* parent) : parent_(parent) {}
    // okCancel picks OK/Cancel buttons, otherwise Yes/No. Either accepting button answers true,
    // and any other answer, such as closing the box, is false.
    bool Ask(const std::string& caption, const std::string& text, bool okCancel) override {
        const auto buttons = okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
        const auto answer = QMessageBox::question(parent_, QString::fromStdString(caption),
                                                  QString::fromStdString(text), buttons);
        return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
    }
    void Tell(const std::string& caption, const std::string& text) override {
        QMessageBox::information(parent_, QString::fromStdString(caption), QString::fromStdString(text));
    }

private:
    QWidget* parent_;
};

QPushButton* Button(const char* text, const char* id, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(id));
    // Not an auto-default button, so focusing it does not make it the default that Enter presses.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CPrintPreviewDLG::CPrintPreviewDLG(CPrintPages& pages, QWidget* parent)
    : QDialog(parent), pages_(pages), ownPrompt_(std::make_unique<BoxPrompt>(this)), prompt_(ownPrompt_.get()) {
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    runPrinterSetup = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        // Sets the options to just PrintToFile, so the dialog offers printing into a file.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile);
        return dialog.exec() == QDialog::Accepted;
    };
    defaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    print_ = Button("印刷", "12510", this);
    setup_ = Button("プリンタ設定", "12511", this);
    oneUp_ = Button("１コマ表示", "12512", this);
    fourUp_ = Button("４コマ表示", "12513", this);
    previous_ = Button("前ページ", "12514", this);
    next_ = Button("次ページ", "12515", this);
    close_ = Button("閉じる", "2", this);
    for (QPushButton* b : {print_, setup_, oneUp_, fourUp_, previous_, next_}) row->addWidget(b);
    row->addStretch(1);
    row->addWidget(close_);
    layout->addLayout(row);
    area_ = new QLabel(this);
    area_->setObjectName(QStringLiteral("12500"));
    // Fixed at the layout's preview size so the page image is shown one to one.
    area_->setFixedSize(kPreviewWidth, kPreviewHeight);
    layout->addWidget(area_);

    connect(print_, &QPushButton::clicked, this, &CPrintPreviewDLG::OnPrint);
    connect(setup_, &QPushButton::clicked, this, &CPrintPreviewDLG::OnPrinterSetup);
    connect(oneUp_, &QPushButton::clicked, this, &CPrintPreviewDLG::OnOneUp);
    connect(fourUp_, &QPushButton::clicked, this, &CPrintPreviewDLG::OnFourUp);
    connect(previous_, &QPushButton::clicked, this, &CPrintPreviewDLG::OnPrevious);
    connect(next_, &QPushButton::clicked, this, &CPrintPreviewDLG::OnNext);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // Both data blocks are printed; the first picture is shown one to a page.
    pages_.accelerationLine = true;
    pages_.gpsLines = true;
    // The layout starts one-up at page 1, so the count is one page per picture.
    pageCount_ = pages_.PageCount(layout_);
    ShowPage();
    close_->setFocus();
}

CPrintPreviewDLG::~CPrintPreviewDLG() = default;

void CPrintPreviewDLG::SetPrompt(IUserPrompt* prompt) {
    // A null prompt goes back to the dialog's own message boxes.
    prompt_ = prompt ? prompt : ownPrompt_.get();
}

void CPrintPreviewDLG::ShowPage() {
    PrintPageContent content;
    pages_.Make(layout_, page_, content);
    const PrintPageLayout page = LayoutPreviewPage(content.input);
    image_ = QImage(kPreviewWidth, kPreviewHeight, QImage::Format_ARGB32_Premultiplied);
    // The page starts white before the layout's items are painted over it.
    image_.fill(Qt::white);
    QPainter painter(&image_);
    PaintPrintPage(painter, QRectF(0, 0, kPreviewWidth, kPreviewHeight), page, PrintPictureImages(content.jpegs));
    // Ends painting before the image is copied into the label's pixmap.
    painter.end();
    area_->setPixmap(QPixmap::fromImage(image_));
    UpdateButtons();
}

void CPrintPreviewDLG::UpdateButtons() {
    previous_->setEnabled(page_ > 1);
    next_->setEnabled(page_ < pageCount_);
}

void CPrintPreviewDLG::OnOneUp() {
    // Mapped while layout_ still holds the layout being left, as PrintPageAfterSwitch needs it;
    // for example, four-up page 2 becomes page 5.
    page_ = PrintPageAfterSwitch(layout_, kPrintOneUp, page_);
    layout_ = kPrintOneUp;
    pageCount_ = pages_.PageCount(layout_);
    ShowPage();
}

void CPrintPreviewDLG::OnFourUp() {
    page_ = PrintPageAfterSwitch(layout_, kPrintFourUp, page_);
    layout_ = kPrintFourUp;
    pageCount_ = pages_.PageCount(layout_);
    ShowPage();
}

void CPrintPreviewDLG::OnPrevious() {
    // Also guards direct calls made while the button is disabled.
    if (page_ <= 1) return;
    --page_;
    ShowPage();
}

void CPrintPreviewDLG::OnNext() {
    if (page_ >= pageCount_) return;
    ++page_;
    ShowPage();
}

void CPrintPreviewDLG::OnPrinterSetup() {
    // Filled with the remembered choice when there is one.
    auto printer = printerChosen_ ? std::move(printer_) : std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!runPrinterSetup(*printer)) {
        // Cancelling keeps an earlier choice as it was, and a printer made for a first choice is
        // dropped.
        if (printerChosen_) printer_ = std::move(printer);
        return;
    }
    if (printer->pageLayout().orientation() == QPageLayout::Landscape) {
        prompt_->Tell("警告", "横向き印刷には対応していません。");
        // The choice is forgotten, so the next setup or print starts from a new printer.
        printer_.reset();
        printerChosen_ = false;
        return;
    }
    printer_ = std::move(printer);
    printerChosen_ = true;
}

void CPrintPreviewDLG::OnPrint() {
    if (!printerChosen_) {
        // No printer at all (no print service): the settings dialog offers a PDF file.
        if (defaultPrinterName().isEmpty()) {
            // The settings dialog may still end without a choice, and then nothing is printed.
            OnPrinterSetup();
            if (!printerChosen_) return;
        } else {
            // With a default printer present, a new high-resolution QPrinter is used without
            // asking.
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printerChosen_ = true;
        }
    }
    char question[96];
    std::snprintf(question, sizeof question, "印刷枚数は %u 枚です。\nよろしいですか？", pageCount_);
    if (!prompt_->Ask(kPrintCaption, question, true)) return;
    CQtPrintDevice device(*printer_, [this] { printer_->abort(); });
    CPrintJob job(pages_, device, layout_, prompt_);
    CComProgDLG progress(this);
    progress.Setup(job, kJobPrint);
    if (beforeJob) beforeJob(progress);
    // A result of 1 closes the preview as accepted, and any other result keeps it open.
    const int result = progress.DoModal();
    // The pages the job made stand in the session's slots: show this page again.
    ShowPage();
    if (result == 1) accept();
}

bool CPrintPreviewDLG::event(QEvent* event) {
    // Card-removed messages close the dialog as cancelled and are consumed here; other events go
    // to QDialog.
    if (event->type() == CMessageEvent::EventType() &&
        static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED) {
        CardRemoved();
        return true;
    }
    return QDialog::event(event);
}

} // namespace corvid
