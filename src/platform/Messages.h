// Private window and thread message numbers, and the posted message itself.
// Threads never call into each other's windows: they post a Message to a target
// (a window's event queue, or a worker thread's MessageQueue) and go on.
#pragma once

#include <cstdint>

namespace corvid {

// Window messages (to the main window or a dialog) and thread messages (to a job's
// worker). The numbers are the recorder viewer's own and never change.
inline constexpr uint32_t WM_POSITION_SLIDER = 0x501; // wParam position 0..650, lParam 1 press / 0 release
inline constexpr uint32_t WM_VOLUME_SLIDER = 0x502;   // wParam new volume position
inline constexpr uint32_t WM_JOB_CANCEL = 0x504;      // progress window -> job thread: stop, end with 2
inline constexpr uint32_t WM_JOB_PROGRESS = 0x600;    // job -> progress window: wParam position 0..100
inline constexpr uint32_t WM_JOB_DONE = 0x601;        // job -> progress window: finished
inline constexpr uint32_t WM_JOB_FAILED = 0x602;      // job -> progress window: wParam end code
inline constexpr uint32_t WM_JOB_DONE_NOTICE = 0x603; // job -> progress window: show the completion text
inline constexpr uint32_t WM_JOB_STEP = 0x604;        // job -> progress window: wParam zero-based step index
inline constexpr uint32_t WM_INDEX_SEGMENT = 0x702;   // indexing thread -> main window: wParam first frame, lParam count
inline constexpr uint32_t WM_INDEX_DONE = 0x703;      // indexing thread -> main window: recording indexed
inline constexpr uint32_t WM_SOUND_PLAYED = 0x801;    // sound thread -> main window: one frame of sound played
inline constexpr uint32_t WM_SHELL_MEDIA = 0x901;     // removal watcher -> main window: media or drive removed
inline constexpr uint32_t WM_CARD_REMOVED = 0x902;    // main window -> pop-up, progress window -> job thread
inline constexpr uint32_t WM_FORMAT_STARTED = 0x903;  // format dialog -> main window: card about to be rewritten

struct Message {
    uint32_t id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;

    friend bool operator==(const Message&, const Message&) = default;
};

// Anything a message can be posted to. Post never blocks on the receiver's thread and
// may be called from any thread. The desktop viewer implements it by posting an event
// to a window's thread; a worker's MessageQueue implements it directly.
class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual void Post(const Message& message) = 0;
};

} // namespace corvid
