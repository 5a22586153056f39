/*
 * Drives one job at a time: Start launches Work on a worker thread, and its notices pass through
 * the Relay to the window. The window feeds them back to OnNotice, which updates the view and ends
 * the run through Finish. Cancellation and card removal travel the other way, as messages on the
 * worker's queue read at the job's checkpoints. workerFinished_ and its condition variable let the
 * window side wait a bounded time for the worker.
 */
#include "jobs/JobRunner.h"

#include <algorithm>
#include <system_error>

namespace corvid {

void JobRunner::Relay::Post(const Message& message)
{
    // Posting under the lock means that once Attach(nullptr) returns, no further message reaches
    // the old window.
    std::lock_guard lock(mutex_);
    if (window_)
        window_->Post(message);
}

void JobRunner::Relay::Attach(IMessageTarget* window)
{
    std::lock_guard lock(mutex_);
    window_ = window;
}

JobRunner::~JobRunner()
{
    // Detaching first drops the worker's final notice, since the window may already be gone.
    relay_.Attach(nullptr);
    if (!WaitForWorker(std::chrono::milliseconds::zero()))
        workerQueue_.Post({WM_JOB_CANCEL, 0, 0});
    Join();
}

void JobRunner::Setup(IJob& job, uint8_t kind, bool fromCard)
{
    job_ = &job;
    kind_ = kind;
    if (const JobKindInfo* info = FindJobKind(kind))
        SetupTexts(view_, *info, fromCard);
}

bool JobRunner::Start(IMessageTarget& window)
{
    Join();
    ApplyStartRules(view_, kind_);
    running_ = true;
    end_ = JobEnd::None;
    result_ = 0;
    // Clears a cancel or card removal left from an earlier run, which would otherwise stop the new
    // job at its first checkpoint.
    workerQueue_.Clear();
    relay_.Attach(&window);

    const JobKindInfo* info = FindJobKind(kind_);
    // running_ is already true, so a failed start leaves the run open until Cancel or RunModal
    // ends it.
    if (!job_ || !info)
        return false;
    {
        std::lock_guard lock(finishMutex_);
        workerFinished_ = false;
    }
    try {
        worker_ = std::thread(&JobRunner::Work, this, job_, info);
    } catch (const std::system_error&) {
        std::lock_guard lock(finishMutex_);
        // Marks the worker finished so that later waits return at once.
        workerFinished_ = true;
        return false;
    }
    return true;
}

void JobRunner::Work(IJob* job, const JobKindInfo* info)
{
    JobContext context(workerQueue_, relay_, info->kind);
    uint8_t code = job->Run(context);
    // The final notice goes out before workerFinished_ is set, so a wait that succeeds comes after
    // the last notice has been posted.
    relay_.Post(FinalNotice(*info, code));
    {
        std::lock_guard lock(finishMutex_);
        workerFinished_ = true;
    }
    finishedSignal_.notify_all();
}

bool JobRunner::WaitForWorker(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(finishMutex_);
    return finishedSignal_.wait_for(lock, timeout, [this] { return workerFinished_; });
}

void JobRunner::Join()
{
    if (worker_.joinable())
        worker_.join();
}

void JobRunner::Finish(JobEnd end, int result)
{
    running_ = false;
    end_ = end;
    result_ = result;
    relay_.Attach(nullptr);
}

NoticeEffect JobRunner::OnNotice(const Message& notice)
{
    NoticeEffect effect;
    if (!running_)
        return effect;
    auto position = [](uint64_t value) { return static_cast<int>(std::min<uint64_t>(value, 100)); };
    switch (notice.id) {
    case WM_JOB_PROGRESS:
        view_.position = position(notice.wParam);
        effect.viewChanged = true;
        break;
    case WM_JOB_DONE:
        view_.position = 100;
        effect.viewChanged = true;
        effect.ended = true;
        Finish(JobEnd::Done, 1);
        break;
    case WM_JOB_FAILED:
        // A worker still running is told to stop and given kWorkerWait; the run ends either way,
        // with the notice's code as its result.
        workerQueue_.Post({WM_JOB_CANCEL, 0, 0});
        WaitForWorker(kWorkerWait);
        effect.ended = true;
        Finish(JobEnd::Failed, static_cast<int>(notice.wParam));
        break;
    case WM_JOB_DONE_NOTICE:
        view_.position = position(notice.wParam);
        effect.viewChanged = true;
        effect.showDoneText = true;
        effect.ended = true;
        Finish(JobEnd::Done, 1);
        break;
    case WM_JOB_STEP:
        // Step indices beyond stepCount are dropped: with stepCount 3, wParam 0 shows step 1/3 and
        // wParam 3 shows nothing.
        if (notice.wParam < view_.stepCount) {
            view_.stepText = StepText(static_cast<unsigned>(notice.wParam) + 1, view_.stepCount);
            effect.viewChanged = true;
        }
        break;
    default:
        break;
    }
    return effect;
}

int JobRunner::Cancel()
{
    if (!running_)
        return result_;
    workerQueue_.Post({WM_JOB_CANCEL, 0, 0});
    WaitForWorker(kWorkerWait);
    Finish(JobEnd::Cancelled, kCancelled);
    return result_;
}

void JobRunner::CardRemoved()
{
    if (!running_)
        return;
    const JobKindInfo* info = FindJobKind(kind_);
    if (info && !info->interruptedByCardRemoval)
        return;
    workerQueue_.Post({WM_CARD_REMOVED, 0, 0});
    WaitForWorker(kWorkerWait);
}

int JobRunner::RunModal(IMessageTarget* observer, const std::atomic<bool>* cancelRequested)
{
    // Emptying the queue first drops notices a previous RunModal left behind.
    ownWindow_.Clear();
    if (!Start(ownWindow_)) {
        Finish(JobEnd::Failed, 100);
        return result_;
    }
    while (running_) {
        if (cancelRequested && cancelRequested->load())
            return Cancel();
        std::optional<Message> notice = ownWindow_.Wait(std::chrono::milliseconds(100));
        if (!notice)
            continue;
        if (observer)
            observer->Post(*notice);
        OnNotice(*notice);
    }
    return result_;
}

} // namespace corvid
