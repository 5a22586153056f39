/*
 * Tests the print job against a fake printer. Each run builds CPrintPages over the 20-frame test
 * recording and a fake frame renderer. CPrintJob then lays the series out one or four pictures to
 * a page and hands each page's layout and JPEGs to the device. FakeDevice records every Begin,
 * StartPage, Draw, End and Abort, and can fail Begin or one page; Told records the messages shown
 * to the user. The checks cover page counts, text lines, progress posted to the window, and how
 * cancellation, card removal, device failures and a lost renderer end the document.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jobs/ExportJobFixture.h"
#include "jobs/FakeFrameRenderer.h"
#include "jobs/JobContext.h"
#include "jobs/PrintJob.h"
#include "jobs/PrintPages.h"
#include "platform/MessageQueue.h"
#include "playback/ViewerSession.h"
#include "record/TimeText.h"
#include "tools/UserPrompt.h"

namespace corvid {
namespace {

// Keeps what the job asks of a printer.
class FakeDevice : public IPrintDevice {
public:
    // The comma operator counts the call, then returns beginOk.
    bool Begin(const std::string&) override { return begins++, beginOk; }
    int Width() const override { return 827; }
    int Height() const override { return 1169; }
    int PaperCode() const override { return 9; }
    bool StartPage(uint32_t index) override {
        started.push_back(index);
        // Fails only the page whose index equals failPage; the default -1 fails none.
        return failPage < 0 || index != uint32_t(failPage);
    }
    bool Draw(const PrintPageLayout& page, const std::vector<std::vector<uint8_t>>& jpegs) override {
        drawn.push_back(page);
        pictures.push_back(jpegs);
        return true;
    }
    bool End() override { return ends++, true; }
    void Abort() override { ++aborts; }

    bool beginOk = true;
    int failPage = -1;
    int begins = 0, ends = 0, aborts = 0;
    std::vector<uint32_t> started;
    std::vector<PrintPageLayout> drawn;
    std::vector<std::vector<std::vector<uint8_t>>> pictures;
};

struct Told : IUserPrompt {
    std::vector<std::string> texts;
    bool Ask(const std::string&, const std::string&, bool) override { return false; }
    void Tell(const std::string& caption, const std::string& text) override {
        // Every message the job shows must carry this caption.
        EXPECT_EQ(caption, "印刷");
        texts.push_back(text);
    }
};

std::vector<std::string> Texts(const PrintPageLayout& page) {
    std::vector<std::string> out;
    for (const PrintItem& item : page.items)
        if (item.kind == PrintItemKind::Text) out.push_back(item.text);
    return out;
}

size_t Count(const PrintPageLayout& page, PrintItemKind kind) {
    size_t n = 0;
    for (const PrintItem& item : page.items) n += item.kind == kind;
    return n;
}

class PrintJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 20 frames at 5 a second with a GPS track.
        ASSERT_TRUE(test::OpenExportRecording(session, 0));
        ASSERT_EQ(session.params.frameCount, 20u);
        // The fake renderer posts onto the job's queue, which is how the cancel and card-removal
        // messages reach the job below.
        renderer.queue = &queue;
    }
    uint8_t Run(uint8_t layout, PrintSeries series) {
        // Pages and job are rebuilt on every call, so one test can run several times; the job is
        // built on pages, so pages come first.
        pages = std::make_unique<CPrintPages>(session, renderer, series);
        job = std::make_unique<CPrintJob>(*pages, device, layout, &told);
        JobContext context(queue, window, 5);
        return job->Run(context);
    }
    CViewerSession session;
    test::FakeRenderer renderer;
    MessageQueue queue, window;
    FakeDevice device;
    Told told;
    std::unique_ptr<CPrintPages> pages;
    std::unique_ptr<CPrintJob> job;
};

TEST_F(PrintJobTest, NinePicturesOneUpMakeNinePages) {
    // Nine pictures from frame 0 in steps of 2, which the texts show as frame numbers 1, 3, …, 17
    // of 20.
    ASSERT_EQ(Run(1, PrintSeries{0, 2, 9}), kDone);
    EXPECT_EQ(device.begins, 1);
    EXPECT_EQ(device.ends, 1);
    ASSERT_EQ(device.drawn.size(), 9u);
    for (uint32_t page = 0; page < 9; ++page) {
        const auto texts = Texts(device.drawn[page]);
        ASSERT_EQ(texts.size(), 7u);
        EXPECT_EQ(texts[0], "フレームＮＯ．　　：" + std::to_string(2 * page + 1) + "/20");
        EXPECT_EQ(texts.back(), std::to_string(page + 1) + "/9");
        EXPECT_EQ(Count(device.drawn[page], PrintItemKind::Picture), 1u);
        ASSERT_EQ(device.pictures[page].size(), 1u);
        // A JPEG: starts with the SOI marker.
        ASSERT_GE(device.pictures[page][0].size(), 2u);
        EXPECT_EQ(device.pictures[page][0][0], 0xFF);
        EXPECT_EQ(device.pictures[page][0][1], 0xD8);
    }
    // The time line carries the Japanese weekday of the frame's time.
    session.UpdateFrameTime(0, kKindContinuous);
    EXPECT_EQ(Texts(device.drawn[0])[1],
              "撮影日時　　　　　：" + FormatTimePattern(session.frame.time, "%Y/%m/%d[%a] %H:%M:%S"));
    EXPECT_NE(Texts(device.drawn[0])[1].find("[日]"), std::string::npos);   // 2024-05-05 was a Sunday
    int last = -1;
    // Drains the window and keeps the last progress value. Nine pages give steps of 100 / 9 = 11,
    // so the last value is 99, not 100.
    while (auto m = window.Peek())
        if (m->id == WM_JOB_PROGRESS) last = int(m->wParam);
    EXPECT_EQ(last, 9 * (100 / 9));
    EXPECT_TRUE(told.texts.empty());
}

TEST_F(PrintJobTest, NinePicturesFourUpMakeThreePages) {
    ASSERT_EQ(Run(2, PrintSeries{0, 2, 9}), kDone);
    ASSERT_EQ(device.drawn.size(), 3u);
    EXPECT_EQ(Count(device.drawn[0], PrintItemKind::Picture), 4u);
    EXPECT_EQ(Count(device.drawn[1], PrintItemKind::Picture), 4u);
    EXPECT_EQ(Count(device.drawn[2], PrintItemKind::Picture), 1u);
    const auto texts = Texts(device.drawn[2]);
    // Four pictures a page, so picture 8 (frame 16) sits alone on page 3.
    EXPECT_EQ(texts[0], "フレームＮＯ．　：17/20");   // picture 8: frame 16
    EXPECT_EQ(texts.back(), "3/3");
}

TEST_F(PrintJobTest, CancelAndCardRemovalEndTheDocument) {
    struct Case {
        uint32_t message;
        uint8_t result;
    };
    for (const Case c : {Case{WM_JOB_CANCEL, kCancelled}, Case{WM_CARD_REMOVED, kCardRemoved}}) {
        // A fresh device and render count for each case, with the message due at render 3.
        device = FakeDevice{};
        renderer.renders = 0;
        renderer.messageAt = 3;
        renderer.message = c.message;
        EXPECT_EQ(Run(1, PrintSeries{0, 2, 9}), c.result);
        // Two pages are drawn before the job stops, and the document still ends with End, not
        // Abort.
        EXPECT_EQ(device.drawn.size(), 2u);
        EXPECT_EQ(device.ends, 1);
        EXPECT_EQ(device.aborts, 0);
        EXPECT_TRUE(told.texts.empty());
    }
}

TEST_F(PrintJobTest, DeviceFailuresEndWithOneAndSaySo) {
    // Page 1 fails to start, so only page 0 is drawn; the job aborts the document and tells the
    // user once.
    device.failPage = 1;
    EXPECT_EQ(Run(1, PrintSeries{0, 2, 9}), kFailed);
    EXPECT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(device.aborts, 1);
    EXPECT_EQ(told.texts, std::vector<std::string>{"印刷に失敗しました。"});

    device = FakeDevice{};
    // When Begin fails, no page is ever started.
    device.beginOk = false;
    told.texts.clear();
    EXPECT_EQ(Run(1, PrintSeries{0, 2, 9}), kFailed);
    EXPECT_TRUE(device.started.empty());
    EXPECT_EQ(told.texts.size(), 1u);
}

TEST_F(PrintJobTest, LostRendererFailsThePrint) {
    // Losing the renderer at render 2 while printing four to a page fails the whole print, aborts
    // it and tells the user.
    renderer.lostAt = 2;
    EXPECT_EQ(Run(2, PrintSeries{0, 4, 5}), kFailed);
    EXPECT_EQ(device.aborts, 1);
    EXPECT_EQ(told.texts.size(), 1u);
}

} // namespace
} // namespace corvid
