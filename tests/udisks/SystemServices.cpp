/*
 * Starts and stops the private services a udisks2 test program needs, and runs helper programs
 * without a shell. Start checks for root and for the installed daemons, writes a bus configuration
 * and a polkit rule, then spawns dbus-daemon, udevd when none answers, polkitd and udisksd,
 * polling each step until it responds. Spawn records every process id in started_ and sends all
 * output to one log in the temporary folder. AttachLoop and DetachLoop keep loops_ in step with
 * losetup. Stop detaches those loops first, then ends the daemons in reverse start order and
 * removes the rule file, the bus variable and the folder.
 */
#include "udisks/SystemServices.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/UdisksClient.h"

// Passed to posix_spawnp so each child inherits this process's environment, including
// DBUS_SYSTEM_BUS_ADDRESS once Start has set it; polkitd and udisksd find the private bus that
// way.
extern char** environ;

namespace test {

namespace {

// Fixed install locations; Start gives up with a reason when any of them is not executable.
constexpr const char* kUdisksd = "/usr/libexec/udisks2/udisksd";
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";
constexpr const char* kUdevd = "/lib/systemd/systemd-udevd";

bool Executable(const std::string& p) { return ::access(p.c_str(), X_OK) == 0; }

// The policy of a system bus, listening on our own socket.
std::string BusConfig(const std::string& socket) {
    // The bus listens only on the given socket with EXTERNAL authentication. By default it denies
    // every method call and every name ownership, and allows signals and requested replies; the
    // included system.d folders then add each service's own grants.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>system</type>\n  <auth>EXTERNAL</auth>\n"
           "  <listen>unix:path=" + socket + "</listen>\n"
           "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <deny own=\"*\"/>\n"
           "    <deny send_type=\"method_call\"/>\n    <allow send_type=\"signal\"/>\n"
           "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
           "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
           "    <allow receive_type=\"method_call\"/>\n    <allow receive_type=\"method_return\"/>\n"
           "    <allow receive_type=\"error\"/>\n    <allow receive_type=\"signal\"/>\n"
           "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus\"/>\n"
           "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus.Introspectable\"/>\n"
           "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus.Properties\"/>\n"
           "  </policy>\n"
           "  <includedir>/usr/share/dbus-1/system.d</includedir>\n"
           "  <includedir>/etc/dbus-1/system.d</includedir>\n</busconfig>\n";
}

} // namespace

// The argv pointers point into args, so args must outlive the spawn; the trailing nullptr ends the
// list as exec requires.
int RunProgram(const std::vector<std::string>& args, std::string* out, bool withErrors) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    // The pipe is made only when output is wanted. O_CLOEXEC drops the child's spare pipe ends at
    // exec, while the dup2 copies on descriptors 1 and 2 stay open.
    if (out && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (out && withErrors) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; a nonzero rc means no child exists, so there is no
    // status to wait for.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(pipeFds[1]);
        out->clear();
        char buf[4096];
        ssize_t n;
        while (rc == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
        ::close(pipeFds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure reports -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal gives -1, the same as one that could not run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens the log in append mode as the child's standard output and copies it onto standard error,
// so all daemons share one log. The process is not waited for here; its id is kept for Stop.
pid_t SystemServices::Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    started_.push_back(pid);
    return pid;
}

// The order matters. The bus comes first because the later daemons inherit its address, udev runs
// before udisksd so block devices are known, and the rule is written before polkitd reads it. An
// early false leaves what was already started for Stop.
bool SystemServices::Start(std::string& reason) {
    if (::geteuid() != 0) {
        reason = "starting the system bus, udev, udisks2 and polkit needs root";
        return false;
    }
    for (const char* p : {kUdisksd, kPolkitd, kUdevd})
        if (!Executable(p)) {
            reason = std::string(p) + " is not installed (scripts/install-deps.sh)";
            return false;
        }
    char tmpl[] = "/tmp/corvid-udisks-XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl itself, so tmpl then holds the created path.
    if (!::mkdtemp(tmpl)) {
        reason = "no temporary folder";
        return false;
    }
    folder_ = tmpl;
    // mkdtemp creates the folder as 0700; 0755 lets processes that are not root, such as the runs
    // as user nobody, reach the socket inside.
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
    const std::string socket = folder_ + "/system_bus_socket";
    // The temporary stream is flushed and closed at the end of the statement, before dbus-daemon
    // reads the file.
    std::ofstream(folder_ + "/bus.conf") << BusConfig(socket);
    busAddress_ = "unix:path=" + socket;

    // polkitd reads its rules when it starts.
    ruleFile_ = "/etc/polkit-1/rules.d/49-corvid-test-" + std::to_string(::getpid()) + ".rules";
    std::filesystem::create_directories("/etc/polkit-1/rules.d");
    // The rule's name carries this process id, so test programs running side by side write
    // separate files. It answers yes to every udisks2 action asked for by user nobody.
    std::ofstream(ruleFile_) << "polkit.addRule(function(action, subject) {\n"
                                "  if (action.id.indexOf(\"org.freedesktop.udisks2.\") == 0 &&\n"
                                "      subject.user == \"nobody\") return polkit.Result.YES;\n"
                                "});\n";

    const std::string log = folder_ + "/services.log";
    // --nofork keeps dbus-daemon as the spawned process, so Stop can signal it by its recorded id.
    if (Spawn({"dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork", "--nopidfile"}, log) < 0) {
        // dbus-daemon is found through PATH
        reason = "dbus-daemon did not start";
        return false;
    }
    // Waits up to 100 × 50 ms = 5 s for the socket to appear.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket)) {
        reason = "the private system bus did not come up (" + log + ")";
        return false;
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);

    // One udev serves the machine; start one only when none answers.
    std::string ignored;
    // The ping's output goes into ignored, so it stays out of the test's output; status 0 means a
    // udevd answered.
    if (RunProgram({"udevadm", "control", "--ping"}, &ignored, true) != 0) {
        if (Spawn({kUdevd}, log) < 0) {
            reason = "systemd-udevd did not start";
            return false;
        }
        // Polls for up to 5 s; when udevd never answers, Start carries on without failing.
        for (int i = 0; i < 100 && RunProgram({"udevadm", "control", "--ping"}, &ignored, true) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Replays add events for existing block devices, then waits up to 30 s for udev to finish
    // processing them.
    RunProgram({"udevadm", "trigger", "--subsystem-match=block", "--action=add"});
    RunProgram({"udevadm", "settle", "--timeout=30"});

    if (Spawn({kPolkitd, "--no-debug"}, log) < 0 || Spawn({kUdisksd}, log) < 0) {
        reason = "polkitd or udisksd did not start";
        return false;
    }
    // Start succeeds once udisks2 answers ListBlocks on the private bus, polled for up to 200 ×
    // 100 ms = 20 s; error keeps the last failure for the reason.
    corvid::CUdisksClient client;
    std::vector<corvid::UdisksBlock> blocks;
    std::string error;
    for (int i = 0; i < 200; ++i) {
        if (client.ListBlocks(blocks, error)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reason = "udisks2 did not answer on the private bus: " + error + " (" + log + ")";
    return false;
}

std::string SystemServices::AttachLoop(const std::string& image) {
    std::string out;
    // --find picks a free loop device and --show prints its path, e.g. "/dev/loop3\n"; the
    // trailing newline and spaces are trimmed below.
    if (RunProgram({"losetup", "--find", "--show", "--partscan", image}, &out) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (out.empty()) return {};
    // Recorded before the partition steps, so Stop detaches the device even if they go wrong.
    loops_.push_back(out);
    // The kernel's own scan does not always run for a new loop device in a container;
    // partx adds the partitions of the table it reads (those present stay as they are).
    const std::string name = out.substr(out.find_last_of('/') + 1);
    // For /dev/loop3 the name is loop3, and the check looks for /sys/block/loop3/loop3p1.
    if (!std::filesystem::exists("/sys/block/" + name + "/" + name + "p1")) {
        std::string ignored;
        // The output and the status of partx are both ignored.
        RunProgram({"partx", "--add", out}, &ignored, true);
    }
    // Waits until udev has handled the new devices before the path is returned.
    RunProgram({"udevadm", "settle", "--timeout=30"});
    return out;
}

bool SystemServices::DetachLoop(const std::string& device) {
    const bool ok = RunProgram({"losetup", "--detach", device}) == 0;
    // Only a successful detach leaves loops_, so Stop tries again on a device that failed. The
    // settle below runs in either case.
    if (ok) std::erase(loops_, device);
    RunProgram({"udevadm", "settle", "--timeout=30"});
    return ok;
}

void SystemServices::Stop() {
    // Iterates over a copy, because DetachLoop erases entries from loops_.
    for (const std::string& loop : std::vector<std::string>(loops_)) DetachLoop(loop);
    // Reverse order stops udisksd and polkitd before udevd, and the bus last.
    for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
        ::kill(*it, SIGTERM);
        int status = 0;
        bool ended = false;
        // Waits up to 50 × 100 ms = 5 s for the process to exit. After that it sends SIGKILL and
        // waits without a limit, so no zombie is left behind.
        for (int i = 0; i < 50 && !ended; ++i) {
            ended = ::waitpid(*it, &status, WNOHANG) == *it;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ended) {
            ::kill(*it, SIGKILL);
            ::waitpid(*it, &status, 0);
        }
    }
    started_.clear();
    if (!ruleFile_.empty()) std::filesystem::remove(ruleFile_);
    ruleFile_.clear();
    // Only unsets the variable when Start had set it.
    if (!busAddress_.empty()) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    busAddress_.clear();
    if (!folder_.empty()) {
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed does not
        // raise an exception from the destructor.
        std::filesystem::remove_all(folder_, ec);
    }
    folder_.clear();
}

} // namespace test
