#include "card/DiskControl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

extern char** environ;

namespace corvid {

namespace {

std::string ReadFirstLine(const std::string& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Runs a program without a shell; true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool LinuxDiskControl::UnmountPartitions(const std::string& diskName, std::string& error) {
    const CardSourceResolver res = roots_.Resolver();
    std::set<std::string> devs;
    for (const DiskPartition& p : DiskPartitions(roots_, diskName)) devs.insert(p.dev);
    const std::string diskDir = roots_.sys + "/class/block/" + diskName;
    const std::string diskDev = ReadFirstLine(diskDir + "/dev");
    if (!diskDev.empty()) devs.insert(diskDev);

    // The newest mount first, so a mount stacked on another goes before it.
    std::vector<MountEntry> mounts = res.Mounts();
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        const std::string dev = std::to_string(it->major) + ":" + std::to_string(it->minor);
        if (!devs.count(dev)) continue;
        if (::umount2(it->mountPoint.c_str(), 0) == 0) continue;
        const int err = errno;
        // A desktop user's card is mounted by udisks, which unmounts it for its owner.
        if ((err == EPERM || err == EACCES) && !it->source.empty() &&
            RunProgram({"udisksctl", "unmount", "--no-user-interaction", "--block-device", it->source}))
            continue;
        error = "cannot unmount " + it->mountPoint + ": " + std::strerror(err);
        return false;
    }
    return true;
}

bool LinuxDiskControl::RereadPartitionTable(const std::string& diskName, std::string& error) {
    const std::string node = roots_.dev + "/" + diskName;
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + node + ": " + std::strerror(errno);
        return false;
    }
    ::fsync(fd);
    int rc = -1;
    int err = 0;
    // The kernel refuses while a partition is still held; give it a few moments.
    for (int attempt = 0; attempt < 10; ++attempt) {
        rc = ::ioctl(fd, BLKRRPART);
        if (rc == 0) break;
        err = errno;
        if (err != EBUSY) break;
        ::usleep(200 * 1000);
    }
    ::close(fd);
    if (rc != 0) {
        error = "the kernel did not re-read the partition table of " + node + ": " + std::strerror(err);
        return false;
    }
    return true;
}

bool LinuxDiskControl::PartitionsShown(const std::string& diskName, int count) {
    std::set<int> seen;
    for (const DiskPartition& p : DiskPartitions(roots_, diskName)) seen.insert(p.number);
    for (int i = 1; i <= count; ++i)
        if (!seen.count(i)) return false;
    return true;
}

bool LinuxDiskControl::DiskPresent(const std::string& diskName) {
    if (::access((roots_.dev + "/" + diskName).c_str(), F_OK) != 0) return false;
    std::ifstream in(roots_.sys + "/class/block/" + diskName + "/size");
    unsigned long long sectors = 0;
    return bool(in >> sectors) && sectors > 0;
}

} // namespace corvid
