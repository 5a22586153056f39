// Cards coming and going, as udisks2 announces them: a block device appears, goes
// away, or its drive gains or loses its medium (a card reader keeps its disk node
// when the card is pulled, and its size drops to 0). The monitor listens on a
// thread of its own and hands each change to a callback on that thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace corvid {

struct DeviceEvent {
    enum Kind : uint8_t { Added = 1, Removed = 2 };
    Kind kind = Added;
    std::string device; // "/dev/sdb", "/dev/mmcblk0p1"
};

class CUdisksMonitor {
public:
    using Callback = std::function<void(const DeviceEvent&)>;

    CUdisksMonitor() = default;
    ~CUdisksMonitor();
    CUdisksMonitor(const CUdisksMonitor&) = delete;
    CUdisksMonitor& operator=(const CUdisksMonitor&) = delete;

    // Connects to the system bus, learns udisks2's block devices and starts listening.
    // False (with the reason) when there is no system bus or no udisks2 on it: the
    // caller then falls back to looking for itself.
    bool Start(Callback callback, std::string& error);
    // Stops listening and waits for the thread.
    void Stop();
    bool Running() const { return running_.load(); }

private:
    struct State;
    void Run(State* state);

    std::thread thread_;
    int wakeFd_ = -1;
    std::atomic<bool> running_{false};
};

} // namespace corvid
