/*
 * Drives JobRunner, which runs an IJob on a worker thread, relays the job's progress and step
 * notices to a window target and turns the final notice into a dialog result and a JobEnd. Tests
 * use either RunModal with a Recorder in place of the window, or Start followed by hand-fed
 * OnNotice calls. Join is called before fields the worker writes, such as kindsRun, are read.
 * Cancels and card removals reach the job through its thread queue, where CheckCancel or
 * Queue().Wait sees them.
 */
#include "jobs/JobRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace corvid;

namespace {

// A one-shot latch: Wait blocks until Open has been called, and once open it stays open, so a
// later Wait returns at once.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard lock(mutex_);
            // Setting the flag under the mutex means a waiter checking the predicate cannot miss
            // it; the predicate form of wait also absorbs spurious wakeups.
            open_ = true;
        }
        opened_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Posts its positions and steps, then passes checkpoints: a given number of them, or
// until it is stopped.
struct FakeJob : IJob {
    std::vector<int> positions{10};
    std::vector<unsigned> steps;
    Gate* gate = nullptr;
    bool untilStopped = false;
    int checkpoints = 20;
    uint8_t code = 0;

    // Atomic because the worker writes these while the test thread may read them; -1 in returned
    // means Run never finished.
    std::atomic<int> returned{-1};
    std::atomic<int> stopsSeen{0};
    std::vector<int> kindsRun; // read after the worker ended

    uint8_t Run(JobContext& context) override
    {
        kindsRun.push_back(context.Kind());
        for (int p : positions)
            context.Progress(p);
        for (unsigned s : steps)
            context.Step(s);
        if (gate)
            gate->Wait();
        // A job that is never stopped gives up after half a minute, so the test fails
        // instead of hanging.
        for (int i = 0; untilStopped ? i < 30000 : i < checkpoints; ++i) {
            // The stop code is returned unchanged, so the runner sees kCancelled or kCardRemoved
            // as the job's own result.
            if (uint8_t stop = context.CheckCancel()) {
                ++stopsSeen;
                returned = stop;
                return stop;
            }
            if (untilStopped)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        returned = code;
        return code;
    }
};

// Waits on its thread's queue for one message and remembers it.
struct WaitingJob : IJob {
    std::atomic<uint32_t> received{0};
    uint8_t Run(JobContext& context) override
    {
        // An empty optional on timeout leaves received at 0.
        if (std::optional<Message> m = context.Queue().Wait(std::chrono::seconds(30)))
            received = m->id;
        return 0;
    }
};

// Records every notice, and acts on the first progress notice as a window would.
struct Recorder : IMessageTarget {
    std::vector<Message> notices;
    std::function<void()> onFirstProgress;
    void Post(const Message& m) override
    {
        notices.push_back(m);
        if (m.id == WM_JOB_PROGRESS && onFirstProgress) {
            // The callback is moved out and cleared before it runs, so it fires once even if its
            // action leads to more progress notices.
            auto act = std::move(onFirstProgress);
            onFirstProgress = nullptr;
            act();
        }
    }
};

} // namespace

TEST(JobRunner, FinishedJobDeliversItsNoticesInOrderThenTheCompletion)
{
    FakeJob job;
    job.positions = {0, 25, 50, 75, 100};
    job.steps = {0, 1, 2};
    JobRunner runner;
    runner.Setup(job, kJobMovieConvert);
    // Step indices are zero-based and shown as index plus one: step 0 shows 1/2 and step 1 shows
    // 2/2.
    runner.View().stepCount = 2;
    Recorder recorder;

    // The job returns 0, and the movie convert's final notice is WM_JOB_DONE_NOTICE, which
    // RunModal reports as 1.
    EXPECT_EQ(runner.RunModal(&recorder), 1);
    runner.Join();

    const std::vector<Message> expected = {
        {WM_JOB_PROGRESS, 0, 0},  {WM_JOB_PROGRESS, 25, 0}, {WM_JOB_PROGRESS, 50, 0},
        {WM_JOB_PROGRESS, 75, 0}, {WM_JOB_PROGRESS, 100, 0}, {WM_JOB_STEP, 0, 0},
        {WM_JOB_STEP, 1, 0},      {WM_JOB_STEP, 2, 0},       {WM_JOB_DONE_NOTICE, 100, 0},
    };
    EXPECT_EQ(recorder.notices, expected);
    EXPECT_EQ(job.returned, 0);
    EXPECT_EQ(runner.End(), JobEnd::Done);
    EXPECT_EQ(runner.View().position, 100);
    // The step index equal to the step count changed nothing.
    EXPECT_EQ(runner.View().stepText, "ステップ 2/2");
    EXPECT_EQ(runner.View().message, "動画変換中・・・");
}

TEST(JobRunner, CancelEndsTheRunWith2AndTheJobWith2)
{
    FakeJob job;
    job.untilStopped = true;
    JobRunner runner;
    runner.Setup(job, kJobStillConvert);
    std::atomic<bool> cancelRequested{false};
    Recorder recorder;
    recorder.onFirstProgress = [&] { cancelRequested = true; };

    // The flag is set inside the first progress notice; RunModal then ends with 2 and the job sees
    // the cancel exactly once at a checkpoint.
    EXPECT_EQ(runner.RunModal(&recorder, &cancelRequested), 2);
    runner.Join();
    EXPECT_EQ(runner.End(), JobEnd::Cancelled);
    EXPECT_EQ(job.returned, kCancelled);
    EXPECT_EQ(job.stopsSeen, 1);
    // The worker's late final notice changes nothing.
    EXPECT_FALSE(runner.OnNotice({WM_JOB_FAILED, 2, 0}).ended);
    EXPECT_FALSE(runner.OnNotice({WM_JOB_DONE, 0, 0}).ended);
    EXPECT_EQ(runner.Result(), 2);
}

struct RemovalCase {
    uint8_t kind;
    bool interrupts;
    int result;
};

TEST(JobRunner, CardRemovalReachesTheJobExceptInAFormat)
{
    // The result column follows each kind's final-notice rule after a removal: list load fails
    // with 4, data load ends as done with 1, history search fails with 2, backup fails with 100,
    // and the format passes finish with the job's code 1.
    const RemovalCase cases[] = {
        {kJobListLoad, true, 4},      {kJobFormatAnalyse, true, 4}, {kJobStillConvert, true, 4},
        {kJobDataLoad, true, 1},      // a data load always ends as done
        {kJobHistorySearch, true, 2}, // a failed search reports a cancel
        {kJobBackup, true, 100},      // the backup fails without detail
        {kJobFormatPrepare, false, 1}, {kJobFormatReinsert, false, 1},
        {kJobFormatWrite, false, 1},   {kJobFormatPrepareWhole, false, 1},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(int(c.kind));
        Gate gate;
        FakeJob job;
        job.untilStopped = c.interrupts;
        job.code = 1; // the format passes succeed
        if (!c.interrupts)
            job.gate = &gate; // the job's checkpoints come only after the removal
        JobRunner runner;
        runner.Setup(job, c.kind);
        Recorder recorder;
        recorder.onFirstProgress = [&] {
            runner.CardRemoved();
            gate.Open();
        };

        EXPECT_EQ(runner.RunModal(&recorder), c.result);
        runner.Join();
        EXPECT_EQ(job.stopsSeen, c.interrupts ? 1 : 0);
        EXPECT_EQ(job.returned, c.interrupts ? kCardRemoved : 1);
        // Only result 1 counts as Done; 2, 4 and 100 all end as Failed.
        EXPECT_EQ(runner.End(), c.result == 1 ? JobEnd::Done : JobEnd::Failed);
    }
}

TEST(JobRunner, FailureNoticeCancelsTheWorkerAndCarriesItsCode)
{
    WaitingJob job;
    JobRunner runner;
    runner.Setup(job, kJobListLoad);
    MessageQueue window;
    ASSERT_TRUE(runner.Start(window));

    // A failure notice ends the run at once and also posts a cancel to the worker's queue, which
    // lets the waiting job return so Join can finish.
    NoticeEffect effect = runner.OnNotice({WM_JOB_FAILED, 4, 0});
    EXPECT_TRUE(effect.ended);
    EXPECT_FALSE(effect.showDoneText);
    EXPECT_EQ(runner.Result(), 4);
    EXPECT_EQ(runner.End(), JobEnd::Failed);
    runner.Join();
    EXPECT_EQ(job.received, WM_JOB_CANCEL);
}

TEST(JobRunner, NoticesChangeTheViewAsTheWindowShowsThem)
{
    WaitingJob job; // stays running until the runner goes away
    JobRunner runner;
    runner.Setup(job, kJobFormatPrepare);
    runner.View().stepCount = 3;
    MessageQueue window;
    ASSERT_TRUE(runner.Start(window));

    EXPECT_TRUE(runner.OnNotice({WM_JOB_PROGRESS, 37, 0}).viewChanged);
    EXPECT_EQ(runner.View().position, 37);
    EXPECT_TRUE(runner.OnNotice({WM_JOB_STEP, 1, 0}).viewChanged);
    EXPECT_EQ(runner.View().stepText, "ステップ 2/3");
    // Index 3 with a step count of 3 would read 4/3, so it is ignored and the view reports no
    // change.
    EXPECT_FALSE(runner.OnNotice({WM_JOB_STEP, 3, 0}).viewChanged);
    EXPECT_EQ(runner.View().stepText, "ステップ 2/3");
    // An unrelated message neither ends the run nor stops the worker.
    EXPECT_FALSE(runner.OnNotice({WM_VOLUME_SLIDER, 3, 0}).ended);
    EXPECT_TRUE(runner.Running());

    NoticeEffect done = runner.OnNotice({WM_JOB_DONE_NOTICE, 100, 0});
    EXPECT_TRUE(done.ended);
    EXPECT_TRUE(done.showDoneText);
    EXPECT_EQ(runner.Result(), 1);
    EXPECT_FALSE(runner.Running());
}

TEST(JobRunner, DoneAsFirstNoticeEndsWith1AndAFullBar)
{
    WaitingJob job;
    JobRunner runner;
    runner.Setup(job, kJobDataLoad);
    MessageQueue window;
    ASSERT_TRUE(runner.Start(window));
    // A plain done notice has no done text, yet the runner still fills the bar to 100 and gives 1.
    NoticeEffect effect = runner.OnNotice({WM_JOB_DONE, 0, 0});
    EXPECT_TRUE(effect.ended);
    EXPECT_FALSE(effect.showDoneText);
    EXPECT_EQ(runner.Result(), 1);
    EXPECT_EQ(runner.View().position, 100);
}

TEST(JobRunner, AKindWithoutWorkerStaysOpenUntilCancelled)
{
    FakeJob job;
    JobRunner runner;
    // Kind 3 has no table entry, so Start fails, but the runner still counts as running until
    // Cancel gives 2; the job never ran, so returned stays -1.
    runner.Setup(job, 3);
    MessageQueue window;
    EXPECT_FALSE(runner.Start(window));
    EXPECT_TRUE(runner.Running());
    EXPECT_EQ(runner.Cancel(), 2);
    EXPECT_EQ(job.returned, -1);
    // Without a window nobody could cancel it: it fails at once.
    EXPECT_EQ(runner.RunModal(), 100);
}

TEST(JobRunner, OneSetUpRunsTheFullFormatPassesInTurn)
{
    FakeJob job;
    job.code = 1;
    JobRunner runner;
    runner.Setup(job, kJobFormatPrepare);
    EXPECT_EQ(runner.RunModal(), 1);
    // SetKind keeps the job and the view and changes only the kind for the next RunModal, so the
    // step line and the done text set up for kind 9 carry through all three passes.
    runner.SetKind(kJobFormatReinsert);
    EXPECT_EQ(runner.RunModal(), 1);
    runner.SetKind(kJobFormatWrite);
    Recorder recorder;
    EXPECT_EQ(runner.RunModal(&recorder), 1);
    runner.Join();

    EXPECT_EQ(job.kindsRun, (std::vector<int>{9, 10, 11}));
    EXPECT_EQ(recorder.notices.back(), (Message{WM_JOB_DONE_NOTICE, 100, 0}));
    EXPECT_EQ(runner.View().stepText, "ステップ 2/2");
    // rfind with position 0 is a prefix test: the done text starts with the completion sentence
    // and may go on.
    EXPECT_EQ(runner.View().doneText.rfind("SDカードのフォーマットが完了しました。", 0), 0u);
}
