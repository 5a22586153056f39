/*
 * Tracks udisks2 block devices on a thread of its own and turns their appearance, removal and
 * medium changes into Added and Removed events. Start opens a private system-bus connection,
 * subscribes to InterfacesAdded, InterfacesRemoved and Block PropertiesChanged, fills a cache of
 * the current blocks through a separate client, then moves the State into the thread. Run drains
 * the bus and polls its descriptor together with an eventfd, which Stop writes to so the thread
 * returns before it is joined. The cache, keyed by object path, lets removals and size changes
 * name a device that udisks2 no longer describes.
 */
#include "platform/UdisksMonitor.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "platform/UdisksClient.h"

namespace corvid {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlockIface = "org.freedesktop.UDisks2.Block";
constexpr const char* kBlocksPrefix = "/org/freedesktop/UDisks2/block_devices/";

// A null path is not a block object; the prefix test also excludes drives and jobs, which live
// under other paths.
bool IsBlockObject(const char* path) { return path && std::strncmp(path, kBlocksPrefix, std::strlen(kBlocksPrefix)) == 0; }

} // namespace

// What the listening thread owns: its connection and the devices it has seen.
struct CUdisksMonitor::State {
    // Opened by Start and closed by the destructor, which flushes pending messages before dropping
    // the connection.
    sd_bus* bus = nullptr;
    Callback callback;
    std::map<std::string, UdisksBlock> blocks; // by object path

    ~State() {
        if (bus) sd_bus_flush_close_unref(bus);
    }

    // Events with no device name, or with no callback set, are dropped silently.
    void Emit(DeviceEvent::Kind kind, const std::string& device) {
        if (!device.empty() && callback) callback({kind, device});
    }

    // Each handler returns 0 whatever it finds, so a malformed or unrelated signal only gets
    // ignored.
    static int OnAdded(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        const char* path = nullptr;
        if (sd_bus_message_read_basic(m, 'o', &path) < 0 || !IsBlockObject(path)) return 0;
        UdisksBlock block;
        block.objectPath = path;
        // The block is cached even without a medium, so that a later size change can report it;
        // Added is emitted only when the size is above 0.
        if (ReadUdisksInterfaces(m, block) < 0 || block.device.empty()) return 0;
        self->blocks[block.objectPath] = block;
        if (block.size > 0) self->Emit(DeviceEvent::Added, block.device);
        return 0;
    }

    static int OnRemoved(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        const char* path = nullptr;
        if (sd_bus_message_read_basic(m, 'o', &path) < 0 || !IsBlockObject(path)) return 0;
        bool blockGone = false;
        // The signal's second argument lists the removed interface names; only losing the Block
        // interface counts as the device going away.
        if (sd_bus_message_enter_container(m, 'a', "s") >= 0) {
            const char* iface = nullptr;
            while (sd_bus_message_read_basic(m, 's', &iface) > 0)
                blockGone = blockGone || std::strcmp(iface, kBlockIface) == 0;
        }
        if (!blockGone) return 0;
        auto it = self->blocks.find(path);
        // A path that was never cached still gets a device name, derived from its object path.
        const std::string device = it != self->blocks.end() ? it->second.device : DeviceOfBlockObject(path);
        if (it != self->blocks.end()) self->blocks.erase(it);
        self->Emit(DeviceEvent::Removed, device);
        return 0;
    }

    static int OnChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<State*>(userdata);
        // The object path comes from the message header, and the first argument names the
        // interface whose properties changed.
        const char* path = sd_bus_message_get_path(m);
        const char* iface = nullptr;
        if (!IsBlockObject(path) || sd_bus_message_read_basic(m, 's', &iface) < 0 || !iface ||
            std::strcmp(iface, kBlockIface) != 0)
            return 0;
        // An unknown path gets a fresh entry whose size starts at 0, so a first change that
        // carries a size above 0 reports Added.
        UdisksBlock& block = self->blocks[path];
        block.objectPath = path;
        const uint64_t before = block.size;
        bool sizeSeen = false;
        // Changes that do not carry Size are ignored, as are messages that fail to parse.
        if (ReadUdisksProperties(m, iface, block, &sizeSeen) < 0 || !sizeSeen) return 0;
        if (block.device.empty()) block.device = DeviceOfBlockObject(path);
        // A reader's disk stays when its card is pulled; only its size tells.
        if (before > 0 && block.size == 0) self->Emit(DeviceEvent::Removed, block.device);
        if (before == 0 && block.size > 0) self->Emit(DeviceEvent::Added, block.device);
        return 0;
    }
};

CUdisksMonitor::~CUdisksMonitor() { Stop(); }

bool CUdisksMonitor::Start(Callback callback, std::string& error) {
    // Any earlier listening thread is stopped first; on every failure path below, the unique_ptr
    // closes the new connection.
    Stop();
    auto state = std::make_unique<State>();
    state->callback = std::move(callback);
    int r = sd_bus_open_system(&state->bus);
    if (r < 0) {
        error = std::string("no system bus: ") + std::strerror(-r);
        return false;
    }
    r = sd_bus_match_signal(state->bus, nullptr, kService, nullptr, "org.freedesktop.DBus.ObjectManager",
                            "InterfacesAdded", &State::OnAdded, state.get());
    if (r >= 0)
        r = sd_bus_match_signal(state->bus, nullptr, kService, nullptr, "org.freedesktop.DBus.ObjectManager",
                                "InterfacesRemoved", &State::OnRemoved, state.get());
    if (r >= 0)
        r = sd_bus_add_match(state->bus, nullptr,
                             "type='signal',sender='org.freedesktop.UDisks2',"
                             "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                             "arg0='org.freedesktop.UDisks2.Block'",
                             &State::OnChanged, state.get());
    if (r < 0) {
        error = std::string("cannot listen to udisks2: ") + std::strerror(-r);
        return false;
    }
    // What is there now, after the matches: nothing that changes in between is lost.
    std::vector<UdisksBlock> blocks;
    CUdisksClient client;
    // ListBlocks uses a connection of its own, so the callbacks registered above cannot run during
    // this call.
    if (!client.ListBlocks(blocks, error)) return false;
    for (UdisksBlock& b : blocks) state->blocks[b.objectPath] = std::move(b);

    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Set before the thread starts, so Running() is already true when Start returns.
    running_ = true;
    // The thread takes ownership of State, so the state is destroyed on the thread once Run
    // returns.
    thread_ = std::thread([this, s = state.release()] {
        std::unique_ptr<State> owned(s);
        Run(owned.get());
        running_ = false;
    });
    return true;
}

void CUdisksMonitor::Run(State* state) {
    for (;;) {
        int r = 0;
        // Handles queued messages until sd_bus_process reports no more work (0); each handled
        // signal reaches the callbacks here.
        while ((r = sd_bus_process(state->bus, nullptr)) > 0) {
        }
        if (r < 0) return; // the bus went away
        pollfd fds[2] = {{sd_bus_get_fd(state->bus), static_cast<short>(sd_bus_get_events(state->bus)), 0},
                         {wakeFd_, POLLIN, 0}};
        // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC time in microseconds, or UINT64_MAX
        // for none.
        uint64_t usec = UINT64_MAX;
        sd_bus_get_timeout(state->bus, &usec);
        int timeoutMs = -1;
        if (usec != UINT64_MAX) {
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const uint64_t nowUs = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
            // Rounded up to whole milliseconds and capped at one minute: 1500 µs left gives (1500
            // + 999) / 1000 = 2 ms; a deadline already passed gives 0.
            timeoutMs = usec > nowUs ? int(std::min<uint64_t>((usec - nowUs + 999) / 1000, 60000)) : 0;
        }
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        // A readable eventfd means Stop asked the thread to end.
        if (fds[1].revents & POLLIN) return;
    }
}

void CUdisksMonitor::Stop() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        // Wakes the poll in Run; the counter value itself is never read.
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    running_ = false;
}

} // namespace corvid
