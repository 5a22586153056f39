// corvid print: the printout as a PDF, read back with poppler's pdfinfo and pdftoppm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"

using namespace corvid::test;

namespace {

// 50 frames at 5 a second of 1280 × 640 (2:1) pictures with a GPS fix.
const char* kCard = R"({
  "model": 30, "continuous": {"recordings": [
    {"start": "2024-05-01 10:00:00", "segments": [25, 25], "rate": 5, "keyInterval": 5, "resolution": 19,
     "sound": false, "track": [{"t": 0, "lat": 35.68, "lon": 139.76, "speed": 30, "heading": 90, "acc": [120, -50, 1000]}]}]}
})";

std::filesystem::path Card() {
    static std::filesystem::path p = BuildCard(kCard, "print-cli");
    return p;
}

std::filesystem::path OutDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("corvid-print-cli-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string Corvid(const std::string& args) { return std::string("'") + CORVID_CLI + "' " + args; }

bool HavePoppler() { return RunCommand("command -v pdftoppm && command -v pdfinfo").status == 0; }

int PdfPages(const std::filesystem::path& pdf) {
    const CommandResult r = RunCommand("pdfinfo '" + pdf.string() + "'");
    const size_t at = r.out.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 6);
}

// A grey page rendered by pdftoppm at 100 pixels an inch, so that a pixel is one
// hundredth of an inch: the unit of the paper layout.
struct Gray {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Mean and standard deviation of a rectangle.
    void Stats(int x0, int y0, int x1, int y1, double& mean, double& deviation) const {
        double sum = 0, squares = 0;
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double v = At(x, y);
                sum += v, squares += v * v, ++n;
            }
        mean = sum / double(n);
        deviation = std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
    }
    // Pixels darker than mid grey in a rectangle.
    long Dark(int x0, int y0, int x1, int y1) const {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) < 128;
        return n;
    }
};

Gray RenderPage(const std::filesystem::path& pdf, int page) {
    const std::filesystem::path prefix = pdf.parent_path() / ("page" + std::to_string(page));
    const CommandResult r = RunCommand("pdftoppm -r 100 -gray -singlefile -f " + std::to_string(page) + " -l " +
                                       std::to_string(page) + " '" + pdf.string() + "' '" + prefix.string() + "'");
    Gray g;
    if (r.status != 0) return g;
    const std::string data = ReadWhole(prefix.string() + ".pgm");
    int maxValue = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxValue, &consumed) != 3) return Gray{};
    const size_t start = size_t(consumed) + 1;
    if (data.size() < start + size_t(g.width) * size_t(g.height)) return Gray{};
    g.pixels.assign(data.begin() + long(start), data.begin() + long(start) + long(g.width) * g.height);
    return g;
}

TEST(PrintCli, NinePicturesGiveNineOneUpPagesLaidOutOnA4) {
    if (!HavePoppler()) GTEST_SKIP() << "pdftoppm / pdfinfo (poppler-utils) are not installed";
    ASSERT_FALSE(Card().empty());
    const auto dir = OutDir("one");
    const auto pdf = dir / "report.pdf";
    // "1コマ/秒" over 9 seconds from frame 0: frames 0, 5, … 40.
    const CommandResult r = RunCommand(Corvid("print '" + Card().string() +
                                              "' --list continuous --index 0 --from 0 --seconds 9 --rate 1コマ/秒 --pdf '" +
                                              pdf.string() + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"pages\": 9"), std::string::npos) << r.out;
    EXPECT_EQ(PdfPages(pdf), 9);

    const Gray g = RenderPage(pdf, 1);
    ASSERT_EQ(g.width, 827);
    ASSERT_NEAR(g.height, 1169, 1);   // 11.69 inches, rounded by the renderer
    double mean = 0, deviation = 0;
    // The picture: H/4 = 292 high, twice as wide, from (121, 175); a real picture, not flat.
    g.Stats(131, 185, 695, 457, mean, deviation);
    EXPECT_GT(deviation, 12.0);
    // White between the picture and the text, which starts at H/2 + 20 = 604.
    g.Stats(20, 480, 807, 598, mean, deviation);
    EXPECT_GT(mean, 250.0);
    // Six text lines 20 high from 604, at the picture's left edge.
    for (int line = 0; line < 6; ++line)
        EXPECT_GT(g.Dark(121, 604 + 20 * line, 500, 624 + 20 * line), 40) << "line " << line;
    EXPECT_EQ(g.Dark(20, 730, 807, 1070), 0);
    // The border (10, 10, W − 20, H − 90) and the footer "1/9" centred at H − 50.
    EXPECT_LT(g.At(10, 600), 128);
    EXPECT_LT(g.At(400, 1089), 128);
    EXPECT_GT(g.Dark(373, 1119, 453, 1139), 20);
    EXPECT_EQ(g.Dark(20, 1119, 350, 1160) + g.Dark(480, 1119, 807, 1160), 0);
}

TEST(PrintCli, FourUpPagesHoldFourPicturesAndTheRest) {
    if (!HavePoppler()) GTEST_SKIP() << "pdftoppm / pdfinfo (poppler-utils) are not installed";
    ASSERT_FALSE(Card().empty());
    const auto dir = OutDir("four");
    const auto pdf = dir / "report.pdf";
    const CommandResult r = RunCommand(Corvid("print '" + Card().string() +
                                              "' --list continuous --index 0 --from 0 --seconds 9 --rate 1コマ/秒 "
                                              "--per-page 4 --pdf '" + pdf.string() + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PdfPages(pdf), 3);

    // Pictures H/8 = 146 high, 292 wide, at x = 60 and 473, y = 87 and 581; text 10
    // high from 312 and 806.
    const Gray first = RenderPage(pdf, 1);
    ASSERT_EQ(first.width, 827);
    double mean = 0, deviation = 0;
    for (int x : {60, 473})
        for (int y : {87, 581}) {
            first.Stats(x + 10, y + 10, x + 282, y + 136, mean, deviation);
            EXPECT_GT(deviation, 12.0) << x << "," << y;
            EXPECT_GT(first.Dark(x, y + 225, x + 200, y + 235), 20) << x << "," << y;   // frame-number line
            first.Stats(x, y + 150, x + 292, y + 220, mean, deviation);
            EXPECT_GT(mean, 250.0) << x << "," << y;
        }
    // The third page holds picture 9 alone: the other three places are blank.
    const Gray last = RenderPage(pdf, 3);
    ASSERT_EQ(last.width, 827);
    last.Stats(70, 97, 342, 223, mean, deviation);
    EXPECT_GT(deviation, 12.0);
    last.Stats(473, 87, 765, 400, mean, deviation);
    EXPECT_GT(mean, 254.0);
    last.Stats(60, 581, 765, 900, mean, deviation);
    EXPECT_GT(mean, 254.0);
}

TEST(PrintCli, TheShownFrameAloneAndRefusals) {
    ASSERT_FALSE(Card().empty());
    const auto dir = OutDir("shown");
    const auto pdf = dir / "frame.pdf";
    CommandResult r = RunCommand(Corvid("print '" + Card().string() + "' --list continuous --index 0 --from 12 --pdf '" +
                                        pdf.string() + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"pages\": 1, \"pictures\": 1, \"from\": 12"), std::string::npos) << r.out;
    if (HavePoppler()) EXPECT_EQ(PdfPages(pdf), 1);

    r = RunCommand(Corvid("print '" + Card().string() + "' --list continuous --index 0 --from 0 --seconds 2 --rate 30コマ/秒 --pdf '" +
                          (dir / "no.pdf").string() + "'"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("5コマ/秒"), std::string::npos) << r.err;
    r = RunCommand(Corvid("print '" + Card().string() + "' --list continuous --index 0 --from 0 --per-page 2 --pdf '" +
                          (dir / "no.pdf").string() + "'"));
    EXPECT_EQ(r.status, 2);
    // A PDF that cannot be written fails and leaves nothing behind.
    r = RunCommand(Corvid("print '" + Card().string() + "' --list continuous --index 0 --from 0 --pdf '" +
                          (dir / "missing" / "x.pdf").string() + "'"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing" / "x.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "no.pdf"));
}

} // namespace
