#include "card/DiskControl.h"

#include "platform/DeviceDoor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

namespace corvid {

namespace {

std::string ReadFirstLine(const std::string& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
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
        // A desktop's card is mounted by udisks2, which also unmounts it for its owner
        // (and forgets the mount); without udisks2 the system call does it.
        std::string doorError;
        if (door_ && !it->source.empty() && door_->Unmount(it->source, doorError)) continue;
        if (::umount2(it->mountPoint.c_str(), 0) == 0) continue;
        const int err = errno;
        error = "cannot unmount " + it->mountPoint + ": " + std::strerror(err) +
                (doorError.empty() ? std::string() : "; " + doorError);
        return false;
    }
    return true;
}

bool LinuxDiskControl::RereadPartitionTable(const std::string& diskName, std::string& error) {
    const std::string node = roots_.dev + "/" + diskName;
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A desktop user may not open the disk node; udisks2 has the kernel re-read it.
        std::string doorError;
        if ((err == EACCES || err == EPERM) && door_ && door_->Rescan(node, doorError)) return true;
        error = "cannot open " + node + ": " + CardAccessFailureText(err) + (doorError.empty() ? "" : "; " + doorError);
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
    std::string doorError;
    if (rc != 0 && (err == EACCES || err == EPERM) && door_ && door_->Rescan(node, doorError)) return true;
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
