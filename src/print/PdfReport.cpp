/*
 * Provides the command-line PDF print device and the offscreen Qt application it needs.
 * PdfPrintDevice owns a QPdfWriter and a CQtPrintDevice painting onto it, and forwards every
 * IPrintDevice call to that inner device; Begin alone also sets the writer's title first.
 */
#include "print/PdfReport.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <cstdlib>

#include "print/QtPrintDevice.h"

namespace corvid {

namespace {

// The writer and the device over it, owned together.
class PdfPrintDevice : public IPrintDevice {
public:
    // Members initialise in declaration order, so path_ is set before writer_ opens it and writer_
    // exists before device_ binds to it; the abort callback removes the file at path_.
    explicit PdfPrintDevice(const std::string& path)
        : path_(QString::fromStdString(path)), writer_(path_),
          device_(writer_, [this] { QFile::remove(path_); }) {
        writer_.setResolution(300);
        writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer_.setCreator(QStringLiteral("Corvid Mono"));
    }
    bool Begin(const std::string& name) override {
        writer_.setTitle(QString::fromStdString(name));
        return device_.Begin(name);
    }
    int Width() const override { return device_.Width(); }
    int Height() const override { return device_.Height(); }
    int PaperCode() const override { return device_.PaperCode(); }
    bool StartPage(uint32_t index) override { return device_.StartPage(index); }
    bool Draw(const PrintPageLayout& page, const std::vector<std::vector<uint8_t>>& jpegs) override {
        return device_.Draw(page, jpegs);
    }
    bool End() override { return device_.End(); }
    void Abort() override { device_.Abort(); }

private:
    QString path_;
    QPdfWriter writer_;
    CQtPrintDevice device_;
};

} // namespace

int RunWithOffscreenGui(const std::function<int()>& work) {
    // An existing application is reused, since Qt allows only one.
    if (QGuiApplication::instance()) return work();
    // The command line never uses the display, whatever the environment names.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QGuiApplication keeps referring to argc and argv while it lives.
    static int argc = 1;
    static char name[] = "corvid";
    static char* argv[] = {name, nullptr};
    // The application lives only until work returns.
    QGuiApplication app(argc, argv);
    return work();
}

std::unique_ptr<IPrintDevice> MakePdfPrintDevice(const std::string& path) {
    return std::make_unique<PdfPrintDevice>(path);
}

} // namespace corvid
