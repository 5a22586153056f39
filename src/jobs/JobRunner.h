// Runs one job at a time on a worker thread for a progress window, and turns the
// worker's notices into what the window shows and into the run's result.
//
// The window side is driven from one thread (the window's): a desktop dialog calls
// Start with a target that posts to its own event queue, passes every notice it
// receives to OnNotice, calls Cancel from its cancel button and CardRemoved when the
// open card goes away, and refreshes its controls from View(). A caller without a
// window (the command-line tool) calls RunModal, which does the same in a loop.
// Notices arrive with lParam 0 and carry no run number: a window run again must not
// hand notices still queued from an earlier run to the new one (a fresh target per
// run does it; RunModal empties its own queue).
#pragma once

#include "jobs/Job.h"
#include "jobs/JobContext.h"
#include "jobs/JobKinds.h"
#include "jobs/JobProgressView.h"
#include "platform/MessageQueue.h"
#include "platform/Messages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvid {

// How a run ended.
enum class JobEnd : uint8_t {
    None,      // still running (or never started)
    Done,      // WM_JOB_DONE or WM_JOB_DONE_NOTICE
    Failed,    // WM_JOB_FAILED; Result() is its code
    Cancelled, // the cancel button
};

// What one notice changed, for the window to act on.
struct NoticeEffect {
    bool viewChanged = false;  // refresh the bar and the texts from View()
    bool showDoneText = false; // show View().doneText under View().title, then close
    bool ended = false;        // close the window with Result()
};

class JobRunner {
public:
    // Bound on the waits for the worker after a cancel, a failure or a card removal.
    static constexpr std::chrono::milliseconds kWorkerWait{1000};

    JobRunner() = default;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;
    // Asks a worker that is still running to cancel, and waits for it to end.
    ~JobRunner();

    // Set-up: the job (not owned), its kind and the kind's texts. `fromCard` chooses
    // the message of kinds that read a card or a backup folder.
    void Setup(IJob& job, uint8_t kind, bool fromCard = true);
    // Changes the kind between runs of the same set-up; the texts stay.
    void SetKind(uint8_t kind) { kind_ = kind; }
    uint8_t Kind() const { return kind_; }

    JobProgressView& View() { return view_; }
    const JobProgressView& View() const { return view_; }

    // Starts a run: applies the start rules to the view and starts the worker, which
    // posts its notices to `window` until the run ends. Returns false when no worker
    // was started (no job, a number that is no kind, or no thread to be had); the run
    // then stays open until Cancel. Waits first for the worker of an earlier run.
    bool Start(IMessageTarget& window);

    // A notice the window received. Ignored once the run has ended (a late notice).
    NoticeEffect OnNotice(const Message& notice);

    // The cancel button: posts WM_JOB_CANCEL to the worker, waits for it to end at most
    // kWorkerWait, and ends the run with 2 whatever the worker did.
    int Cancel();

    // The open card went away: posts WM_CARD_REMOVED to the worker and waits for it at
    // most kWorkerWait; the run goes on until the worker's final notice. Nothing
    // happens for a format kind.
    void CardRemoved();

    bool Running() const { return running_; }
    JobEnd End() const { return end_; }
    // The modal result: 1 done, 2 cancelled, else the failure notice's code.
    int Result() const { return result_; }

    // A whole run for a caller without a window: starts the job, waits for its notices
    // and handles them, and returns the modal result. Every notice is also passed to
    // `observer` (progress printing) before it is handled. When `cancelRequested`
    // becomes true the run is cancelled as by the cancel button. When no worker could
    // be started the run ends at once with 100.
    int RunModal(IMessageTarget* observer = nullptr,
                 const std::atomic<bool>* cancelRequested = nullptr);

    // Waits, without bound, for the worker to end. The job's results may be read after.
    void Join();

private:
    // Forwards the worker's notices to the window while the run is open and drops
    // them afterwards, so a late final notice never reaches a window that is gone.
    class Relay : public IMessageTarget {
    public:
        void Post(const Message& message) override;
        void Attach(IMessageTarget* window);

    private:
        std::mutex mutex_;
        IMessageTarget* window_ = nullptr;
    };

    void Work(IJob* job, const JobKindInfo* info);
    bool WaitForWorker(std::chrono::milliseconds timeout);
    void Finish(JobEnd end, int result);

    IJob* job_ = nullptr;
    uint8_t kind_ = 0;
    JobProgressView view_;

    MessageQueue workerQueue_;
    Relay relay_;
    std::thread worker_;
    std::mutex finishMutex_;
    std::condition_variable finishedSignal_;
    bool workerFinished_ = true;

    bool running_ = false;
    JobEnd end_ = JobEnd::None;
    int result_ = 0;
    MessageQueue ownWindow_; // RunModal's window
};

} // namespace corvid
