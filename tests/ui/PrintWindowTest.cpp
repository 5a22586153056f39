// Printing from the window: 印刷 with no printer on the machine, the print dialog's
// choices, the preview's one and four pictures a page and its paging, the printer
// settings (a PDF file; landscape refused) and the print job under the progress window.
#include "app/CorvidDuoDlg.h"
#include "jobs/ComProgDLG.h"
#include "jobs/PrintDLG.h"
#include "jobs/PrintPreviewDLG.h"
#include "tools/UserPrompt.h"
#include "ui/PictureView.h"
#include "ui/UserNotice.h"
#include "UiTestUtil.h"
#include "cli/CliRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// 50 frames at 5 a second of 1280 × 640 pictures with a GPS fix.
const char* kScenario = R"({
  "model": 30, "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [25, 25], "rate": 5, "keyInterval": 5, "resolution": 19,
     "sound": false, "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [120, -50, 1000]}]}]}
})";

// Stands in for the user's answers. Each Ask is logged as "caption: text" and returns `answer`,
// and each Tell is only logged. The tests compare these logs with the exact expected wording, and
// setting `answer` to false declines a question.
struct Answers : IUserPrompt {
    bool answer = true;
    std::vector<std::string> asked, told;
    bool Ask(const std::string& caption, const std::string& text, bool) override {
        asked.push_back(caption + ": " + text);
        return answer;
    }
    void Tell(const std::string& caption, const std::string& text) override { told.push_back(caption + ": " + text); }
};

using test::WaitFor;

// Looks up a child by its object name, which the dialogs set to the control's number. It returns
// null when no child of type T has that name.
template <typename T>
T* Find(QWidget& dialog, const char* id) {
    return dialog.findChild<T*>(QString::fromLatin1(id));
}

QAbstractButton* Button(QWidget& dialog, const char* id) { return Find<QAbstractButton>(dialog, id); }

// Spread of the grey values in a rectangle of the image: 0 for a flat area.
double Deviation(const QImage& image, const QRect& r) {
    // The standard deviation comes from mean of squares minus squared mean. The max with 0 keeps
    // rounding from giving sqrt a small negative, so a flat area of grey 100 gives 10000 − 100² =
    // 0. The rectangle includes its right and bottom edges, as QRect::right() and bottom() do.
    double sum = 0, squares = 0;
    long n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const double v = qGray(image.pixel(x, y));
            sum += v, squares += v * v, ++n;
        }
    const double mean = sum / double(n);
    return std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
}

// Counts pixels whose grey value is below 128; the comparison adds 1 or 0. A count above zero
// finds printed text, and zero shows an empty area.
long DarkPixels(const QImage& image, const QRect& r) {
    long n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// Saves each grab twice: into a fixed folder, created first if needed, and through the shared
// screenshot helper.
void Shot(QWidget& widget, const QString& name) {
    QDir().mkpath(QStringLiteral("/work/shots/print"));
    widget.grab().save(QStringLiteral("/work/shots/print/") + name, "PNG");
    test::SaveScreenshot(widget, name);
}

class PrintWindowTest : public testing::Test {
protected:
    // The card is built once for the whole suite. Each test gets fresh window folders and a fresh
    // window, so hooks and view state do not carry over between tests.
    static void SetUpTestSuite() { card.Build(kScenario, "print-window"); }
    static void TearDownTestSuite() { card.Remove(); }
    void SetUp() override {
        dir = test::WindowFolders("print");
        window = std::make_unique<CCorvidDuoDlg>(test::WindowPaths(dir), notice);
        window->checkInternet = test::NoInternet;
        window->InitDialog();
        window->SetSoundSink(nullptr);
        // An empty name makes the window see no default printer. This produces the "プリンタを設定できません"
        // notice checked in the first test.
        window->defaultPrinterName = [] { return QString(); };   // a machine without printers
        window->show();
        window->OpenPath(card.String());
        ASSERT_TRUE(window->State().sourceOpen);
        std::string error;
        // Starts at frame 5, and the print dialog's limits follow from it: 45 of the 50 frames
        // remain.
        ASSERT_TRUE(window->StartAt(kKindContinuous, 0, 5, false, error)) << error;
        // Printing works from the shown frame, so the test waits until frame 5's picture is
        // loaded.
        ASSERT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == 5 && window->Shown().picture; }));
    }
    void TearDown() override {
        // The window is destroyed before its folders are removed.
        window.reset();
        fs::remove_all(dir);
    }
    static inline test::SuiteCard card;
    fs::path dir;
    test::RecordedNotice notice;
    std::unique_ptr<CCorvidDuoDlg> window;
};

TEST_F(PrintWindowTest, DialogPreviewPagingAndPrintToPdf) {
    bool dialogRan = false, previewRan = false;
    // The window hands each dialog to this hook instead of running it itself, and uses the
    // returned int as the dialog's result.
    window->runPrintDialog = [&](CPrintDLG& d) {
        dialogRan = true;
        auto* printer = Find<QLineEdit>(d, "12010");
        auto* seconds = Find<QSpinBox>(d, "12011");
        auto* rate = Find<QComboBox>(d, "12030");
        EXPECT_TRUE(printer && seconds && rate);
        // Returns early when a control is missing, so the checks below never dereference null.
        if (!printer || !seconds || !rate) return int(QDialog::Rejected);
        EXPECT_TRUE(printer->isReadOnly());
        EXPECT_TRUE(Find<QRadioButton>(d, "12020")->isChecked());
        EXPECT_FALSE(seconds->isEnabled());
        EXPECT_FALSE(rate->isEnabled());
        // A 5 frames-a-second recording: "5コマ/秒" first; 45 frames from frame 5
        // give at most 9 seconds.
        EXPECT_EQ(rate->itemText(0), QStringLiteral("5コマ/秒"));
        EXPECT_EQ(rate->count(), 6);
        // 45 frames at 5 a second make 9 seconds.
        EXPECT_EQ(seconds->maximum(), 9);
        // Choosing 12021 instead of the preset 12020 is what enables the seconds and rate
        // controls.
        Button(d, "12021")->click();
        EXPECT_TRUE(seconds->isEnabled());
        EXPECT_TRUE(rate->isEnabled());
        seconds->setValue(9);
        // One picture a second from a 5-a-second recording takes every fifth frame. Over 9 seconds
        // that makes 9 pictures.
        rate->setCurrentIndex(rate->findText(QStringLiteral("1コマ/秒")));
        d.show();
        Shot(d, "print-dialog.png");
        Button(d, "12000")->click();
        return d.result();
    };
    const fs::path pdf = dir / "printout.pdf";
    Answers answers;
    int doneNotices = 0;
    window->runPrintPreview = [&](CPrintPreviewDLG& p) {
        previewRan = true;
        // The prompt is set before 印刷, so the page count question lands in `answers`.
        p.SetPrompt(&answers);
        p.show();
        // 1コマ/秒 over 9 seconds from frame 5: frames 5, 10, … 45, one a page.
        EXPECT_EQ(p.Layout(), 1);
        EXPECT_EQ(p.PageCount(), 9u);
        EXPECT_EQ(p.Page(), 1u);
        // Page 1 of 9: 12514 goes back and is off, 12515 goes forward and is on.
        EXPECT_FALSE(Button(p, "12514")->isEnabled());
        EXPECT_TRUE(Button(p, "12515")->isEnabled());
        // The page as laid out: a picture at (334, 41, 274, 137), text from y 202 at x 362.
        EXPECT_GT(Deviation(p.PageImage(), QRect(340, 47, 262, 125)), 10.0);
        EXPECT_GT(DarkPixels(p.PageImage(), QRect(362, 202, 150, 12)), 20);
        // Nothing is drawn below the picture and its text on a one-up page.
        EXPECT_EQ(DarkPixels(p.PageImage(), QRect(262, 300, 420, 290)), 0);
        EXPECT_EQ(p.PageImage().pixel(5, 5), qRgb(0x80, 0x80, 0x80));
        Shot(p, "preview-one-up.png");

        Button(p, "12513")->click();   // ４コマ表示
        EXPECT_EQ(p.Layout(), 2);
        // Nine pictures at four a page need 3 pages.
        EXPECT_EQ(p.PageCount(), 3u);
        EXPECT_EQ(p.Page(), 1u);
        for (int i = 0; i < 4; ++i)
            EXPECT_GT(Deviation(p.PageImage(), QRect(306 + 223 * (i % 2), 52 + 285 * (i / 2), 112, 54)), 10.0) << i;
        Shot(p, "preview-four-up.png");
        Button(p, "12515")->click();
        Button(p, "12515")->click();
        EXPECT_EQ(p.Page(), 3u);
        EXPECT_FALSE(Button(p, "12515")->isEnabled());
        EXPECT_TRUE(Button(p, "12514")->isEnabled());
        // Page 3 holds the ninth picture alone.
        EXPECT_GT(Deviation(p.PageImage(), QRect(306, 52, 112, 54)), 10.0);
        // 9 = 4 + 4 + 1, so the second slot of page 3 stays empty.
        EXPECT_EQ(DarkPixels(p.PageImage(), QRect(527, 50, 116, 58)), 0);
        Shot(p, "preview-four-up-page3.png");
        // Going back to one up keeps the picture that led the four-up page: (3 − 1) × 4 + 1 =
        // picture 9.
        Button(p, "12512")->click();   // １コマ表示: the ninth picture
        EXPECT_EQ(p.Layout(), 1);
        EXPECT_EQ(p.Page(), 9u);
        EXPECT_FALSE(Button(p, "12515")->isEnabled());
        Button(p, "12514")->click();
        EXPECT_EQ(p.Page(), 8u);
        Shot(p, "preview-one-up-page8.png");

        // No printer: 印刷 offers the printer settings, where a PDF file is chosen.
        p.runPrinterSetup = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            return true;
        };
        // Runs before the job starts and counts the progress window's done notices; the test
        // expects exactly one.
        p.beforeJob = [&](CComProgDLG& progress) {
            progress.SetDoneNotice([&](const QString&, const QString&) { ++doneNotices; });
        };
        Button(p, "12510")->click();
        return p.result();
    };
    window->OnCommand(8003);
    EXPECT_TRUE(dialogRan);
    EXPECT_TRUE(previewRan);
    EXPECT_EQ(notice.Joined(), std::vector<QString>{QStringLiteral("エラー: プリンタを設定できません")});
    EXPECT_EQ(answers.asked, std::vector<std::string>{"印刷: 印刷枚数は 9 枚です。\nよろしいですか？"});
    EXPECT_TRUE(answers.told.empty());
    EXPECT_EQ(doneNotices, 1);
    ASSERT_TRUE(fs::exists(pdf));
    // The page count is checked only where pdfinfo exists. The number is read just past the 6
    // characters of "Pages:".
    if (test::RunCommand("command -v pdfinfo").status == 0) {
        const test::CommandResult info = test::RunCommand("pdfinfo '" + pdf.string() + "'");
        const size_t at = info.out.find("Pages:");
        ASSERT_NE(at, std::string::npos) << info.out;
        EXPECT_EQ(std::atoi(info.out.c_str() + at + 6), 9) << info.out;
    }
    // Afterwards the window shows the frame it showed before.
    EXPECT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == 5; }));
}

TEST_F(PrintWindowTest, LandscapeSettingsAreRefusedAndCancelPrintsNothing) {
    Answers answers;
    window->runPrintDialog = [&](CPrintDLG& d) {
        Button(d, "12000")->click();   // the frame on screen
        return d.result();
    };
    window->runPrintPreview = [&](CPrintPreviewDLG& p) {
        p.SetPrompt(&answers);
        EXPECT_EQ(p.PageCount(), 1u);
        EXPECT_FALSE(Button(p, "12515")->isEnabled());
        // A landscape choice is refused with a warning through Tell, and no printer is kept.
        p.runPrinterSetup = [](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageOrientation(QPageLayout::Landscape);
            return true;
        };
        Button(p, "12511")->click();
        EXPECT_EQ(p.ChosenPrinter(), nullptr);
        // Portrait is taken; declining the page count question prints nothing.
        p.runPrinterSetup = [](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageOrientation(QPageLayout::Portrait);
            return true;
        };
        Button(p, "12511")->click();
        EXPECT_NE(p.ChosenPrinter(), nullptr);
        // Declining the page count question must leave the preview unaccepted, so nothing is
        // printed.
        answers.answer = false;
        Button(p, "12510")->click();
        EXPECT_FALSE(p.isVisible() && p.result() == QDialog::Accepted);
        // The button named 2 ends the preview, and its result goes back to the window.
        Button(p, "2")->click();
        return p.result();
    };
    window->OnCommand(305);
    EXPECT_EQ(answers.told, std::vector<std::string>{"警告: 横向き印刷には対応していません。"});
    EXPECT_EQ(answers.asked, std::vector<std::string>{"印刷: 印刷枚数は 1 枚です。\nよろしいですか？"});
    EXPECT_TRUE(WaitFor([&] { return window->Shown().loaded && window->Shown().frame == 5; }));
}

TEST_F(PrintWindowTest, NothingToPrintWithoutARecordingOnScreen) {
    bool ran = false;
    window->runPrintDialog = [&](CPrintDLG& d) {
        ran = true;
        return int(QDialog::Rejected);
    };
    // With the recording closed, 8003 neither opens the print dialog nor shows a notice.
    window->OnCommand(1071);   // close the recording
    window->OnCommand(8003);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(notice.shown.empty());
}

} // namespace
} // namespace corvid
