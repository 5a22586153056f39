// The system services that udisks2 needs, started for one test program: a system
// bus of its own (a private socket, so another bus on this machine is left alone),
// udev when none runs, udisksd and polkitd on that bus, and a polkit rule that lets
// user nobody open devices (there is no desktop session to answer a prompt). Every
// process is stopped by its own id, the rule file removed, even after a failure.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace test {

class SystemServices {
public:
    ~SystemServices() { Stop(); }

    // Starts everything; false with the reason (the tests then skip).
    bool Start(std::string& reason);
    void Stop();

    const std::string& BusAddress() const { return busAddress_; }
    const std::string& Folder() const { return folder_; }

    // Attaches `image` to a free loop device with partition scanning; "" on failure.
    std::string AttachLoop(const std::string& image);
    bool DetachLoop(const std::string& device);

private:
    pid_t Spawn(const std::vector<std::string>& args, const std::string& log);

    std::string folder_;
    std::string busAddress_;
    std::string ruleFile_;
    std::vector<pid_t> started_; // in start order; stopped in reverse
    std::vector<std::string> loops_;
};

// Runs a program without a shell; its exit status (-1 when it could not run). `out`
// receives its standard output (and its standard error with `withErrors`).
int RunProgram(const std::vector<std::string>& args, std::string* out = nullptr, bool withErrors = false);

} // namespace test
