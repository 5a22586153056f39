// How long operations end and how they are polled on the way: the scans, the
// analysis, the jobs, memory renders and JPEG coding all answer with these codes and
// take these checkpoints.
#pragma once

#include <cstdint>
#include <functional>

namespace corvid {

enum Outcome : uint8_t {
    kDone = 0,
    kFailed = 1,        // failed (already reported) or nothing found
    kCancelled = 2,     // the user cancelled (WM_JOB_CANCEL)
    kCardRemoved = 4,   // the card went away (WM_CARD_REMOVED)
    kDeviceLost = 8,    // the renderer's context was lost
};

// Asked between units of work: kDone to go on, kCancelled or kCardRemoved to stop.
using CheckpointPoll = std::function<uint8_t()>;

// A long operation's checkpoints: the poll, and its progress as a position 0..100.
struct Checkpoints {
    CheckpointPoll poll;
    std::function<void(int)> progress;
};

} // namespace corvid
