/*
 * Checks that CComProgDLG runs a job on a worker thread and that DoModal's result gives the way
 * the job ended: 1 when it finishes, 2 on the cancel button, 4 on card removal, and otherwise the
 * job's own code. FakeJob turns a lambda into an IJob. WaitAtCheckpoints keeps that job alive
 * until the test sets `release`. WhileRunning arms a timer whose step runs inside DoModal's event
 * loop, so the test can read widgets or press keys while the job runs. Each test arms its timer
 * before DoModal, because DoModal does not return until the job ends.
 */
#include "jobs/ComProgDLG.h"
#include "jobs/JobContext.h"
#include "UiTestUtil.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace corvid {
namespace {

// A job that runs the test's body on the worker thread.
class FakeJob : public IJob {
public:
    // The lambda's return value is what Run gives back, so each test picks the job's result code.
    explicit FakeJob(std::function<uint8_t(JobContext&)> body) : body_(std::move(body)) {}
    uint8_t Run(JobContext& context) override { return body_(context); }

private:
    std::function<uint8_t(JobContext&)> body_;
};

// Polls its checkpoint until `release` is set; a cancel or card removal ends it.
uint8_t WaitAtCheckpoints(JobContext& c, const std::atomic<bool>& release, std::atomic<int>& seen)
{
    while (!release) {
        // Any code other than kDone is stored in `seen` before it is returned, so `seen` stays 0
        // when no stop reached the job.
        uint8_t code = c.CheckCancel();
        if (code != kDone) {
            seen = code;
            return code;
        }
        // The 2 ms sleep keeps the poll from spinning while the test's timer runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return kDone;
}

// Runs `step` on the dialog's event loop every few milliseconds until it returns true.
void WhileRunning(CComProgDLG& dialog, std::function<bool()> step)
{
    // The timer is parented to the dialog and is freed with it; a second call on the same dialog
    // adds a new timer after the first has stopped.
    auto* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // A false return leaves the timer running, so the step is retried every 5 ms until the
        // dialog is in the needed state.
        if (step())
            timer->stop();
    });
    timer->start(5);
}

template <class T>
T* Child(QWidget& dialog, const char* id)
{
    // Widgets are found by an objectName of digits; a missing name gives null.
    return dialog.findChild<T*>(QString::fromLatin1(id));
}

// The bar reads 100 at the end although the job only reported 40, so finishing fills the bar.
TEST(ComProgDLG, ProgressThenDoneEndsWithOneAndAFullBar)
{
    std::atomic<bool> release{false};
    std::atomic<int> seen{0};
    FakeJob job([&](JobContext& c) {
        c.Progress(40);
        return WaitAtCheckpoints(c, release, seen);
    });
    CComProgDLG dialog;
    dialog.SetupListLoad(job, true);
    bool sawForty = false;
    QString message, caption;
    WhileRunning(dialog, [&] {
        if (Child<QProgressBar>(dialog, "10000")->value() != 40)
            return false;
        sawForty = true;
        message = Child<QLabel>(dialog, "10100")->text();
        caption = dialog.windowTitle();
        test::SaveScreenshot(dialog, "progress-dialog.png");
        // Setting release only after the captures keeps the job alive while the texts are read.
        release = true;
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(sawForty);
    EXPECT_EQ(message, QStringLiteral("SDカード解析中・・・"));
    EXPECT_EQ(caption, QStringLiteral("リスト読み込み"));
    EXPECT_EQ(Child<QProgressBar>(dialog, "10000")->value(), 100);
    EXPECT_EQ(seen, 0);
}

TEST(ComProgDLG, CancelButtonReachesTheJobAndEndsWithTwo)
{
    std::atomic<bool> release{false};
    std::atomic<int> seen{0};
    FakeJob job([&](JobContext& c) { return WaitAtCheckpoints(c, release, seen); });
    CComProgDLG dialog;
    dialog.SetupDataLoad(job, false);
    WhileRunning(dialog, [&] {
        if (!dialog.isVisible())
            return false;
        // Enter and Esc change nothing; only the button cancels.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Return and Esc on the focused button must not press it either.
        QTest::keyClick(Child<QPushButton>(dialog, "10010"), Qt::Key_Return);
        QTest::keyClick(Child<QPushButton>(dialog, "10010"), Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.Runner().Running());
        EXPECT_EQ(Child<QLabel>(dialog, "10100")->text(), QStringLiteral("バックアップファイル解析中・・・"));
        QTest::mouseClick(Child<QPushButton>(dialog, "10010"), Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    // Join waits for the worker to end before `seen` is read.
    dialog.Runner().Join();
    EXPECT_EQ(seen, kCancelled);
}

// The job finishes without reaching a checkpoint; the done notice gets the caption and the
// completion text.
TEST(ComProgDLG, DoneNoticeShowsTheCompletionText)
{
    FakeJob job([](JobContext& c) {
        c.Progress(70);
        return kDone;
    });
    CComProgDLG dialog;
    QString title, text;
    dialog.SetDoneNotice([&](const QString& t, const QString& body) {
        title = t;
        text = body;
    });
    dialog.Setup(job, kJobStillConvert);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(title, QStringLiteral("静止画変換"));
    EXPECT_EQ(text, QStringLiteral("完了しました"));
    EXPECT_EQ(Child<QProgressBar>(dialog, "10000")->value(), 100);
}

TEST(ComProgDLG, CardRemovalEndsAListLoadWithFour)
{
    std::atomic<bool> release{false};
    std::atomic<int> seen{0};
    FakeJob job([&](JobContext& c) { return WaitAtCheckpoints(c, release, seen); });
    CComProgDLG dialog;
    dialog.SetupListLoad(job, true);
    WhileRunning(dialog, [&] {
        if (!dialog.isVisible())
            return false;
        // The main window tells the open pop-up by posting the message.
        QCoreApplication::postEvent(&dialog, new CMessageEvent({WM_CARD_REMOVED, 0, 0}, 0));
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 4);
    EXPECT_EQ(seen, kCardRemoved);
}

TEST(ComProgDLG, FormatIsNotInterruptedAndShowsItsStep)
{
    std::atomic<bool> release{false};
    std::atomic<int> seen{0};
    FakeJob job([&](JobContext& c) {
        uint8_t code = WaitAtCheckpoints(c, release, seen);
        // A format job returns 1 or 0 rather than a stop code, so the result 1 alone does not show
        // that it ran uninterrupted; `seen` staying 0 does.
        return uint8_t(code == kDone ? 1 : 0); // format entries return a success flag
    });
    CComProgDLG dialog;
    dialog.Setup(job, kJobFormatPrepare);
    QString step, caption;
    WhileRunning(dialog, [&] {
        if (!dialog.isVisible())
            return false;
        // Unlike a list load, CardRemoved does not stop a format job.
        dialog.CardRemoved();
        step = Child<QLabel>(dialog, "10101")->text();
        caption = dialog.windowTitle();
        release = true;
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(step, QStringLiteral("ステップ 1/2"));
    EXPECT_EQ(caption, QStringLiteral("フォーマット中"));

    // The re-insert wait on the same window: no bar, a blank step line.
    release = false;
    // The same dialog and job are reused, so `release` was reset first to make the job wait for
    // the new timer.
    dialog.SetKind(kJobFormatReinsert);
    bool barShown = true;
    WhileRunning(dialog, [&] {
        if (!dialog.isVisible())
            return false;
        barShown = Child<QProgressBar>(dialog, "10000")->isVisible();
        step = Child<QLabel>(dialog, "10101")->text();
        release = true;
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_FALSE(barShown);
    EXPECT_EQ(step, QStringLiteral(" "));
}

TEST(ComProgDLG, FailureCodeIsTheResult)
{
    // The job returns 8 without reaching a checkpoint, and DoModal passes it through unchanged.
    FakeJob job([](JobContext&) { return uint8_t(8); });
    CComProgDLG dialog;
    dialog.SetupListLoad(job, false);
    EXPECT_EQ(dialog.DoModal(), 8);
}

} // namespace
} // namespace corvid
