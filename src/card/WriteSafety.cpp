/*
 * Decides from the sys tree, the mount table and the swaps list under roots whether a card path
 * may be written. CheckWriteSafety resolves the path and allows image files outright. For a disk
 * it refuses, in order, when the disk is not removable, holds the root file system, is mounted
 * whole, has a partition other than 1 mounted, carries a mounted stacked volume, or is used as
 * swap. DiskPartitions and UnderlyingDisks supply the partition and stacking facts.
 */
#include "card/WriteSafety.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>

namespace corvid {

namespace {

// Empty when the file is missing or empty; trailing CR and spaces are trimmed, so "8:17 " reads as
// "8:17".
std::string ReadFirstLine(const std::string& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Empty when the path cannot be resolved.
std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf) == nullptr) return {};
    return buf;
}

// Rejects any name that could leave the directory it is an entry of, such as ".." or "a/b".
bool ValidName(const std::string& n) { return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos; }

std::vector<std::string> Children(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (ValidName(e->d_name)) out.emplace_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

void CollectDisks(const SystemRoots& roots, const CardSourceResolver& res, const std::string& name,
                  std::set<std::string>& out, int depth) {
    // The walk stops past depth 8. A name that WholeDiskOf maps to a disk ends there; otherwise
    // the name's slaves are followed, and the set keeps each disk once however many slaves reach
    // it.
    if (depth > 8 || !ValidName(name)) return;
    const std::string disk = res.WholeDiskOf(name);
    if (!disk.empty()) {
        out.insert(disk);
        return;
    }
    // A composed volume: follow its slaves down to their disks.
    for (const std::string& s : Children(roots.sys + "/class/block/" + name + "/slaves"))
        CollectDisks(roots, res, s, out, depth + 1);
}

std::string DevNumbers(unsigned major, unsigned minor) { return std::to_string(major) + ":" + std::to_string(minor); }

WriteSafetyResult Refuse(WriteSafetyResult r, WriteSafetyVerdict v, std::string message) {
    r.verdict = v;
    r.message = std::move(message);
    r.cardMounts.clear();
    return r;
}

} // namespace

std::vector<DiskPartition> DiskPartitions(const SystemRoots& roots, const std::string& diskName) {
    std::vector<DiskPartition> out;
    if (!ValidName(diskName)) return out;
    // The class/block entry is a link; resolving it gives the device directory that holds the
    // partition subdirectories.
    const std::string dir = RealPath(roots.sys + "/class/block/" + diskName);
    if (dir.empty()) return out;
    // A child directory counts as a partition only if it has a partition file; its number and
    // major:minor come from its partition and dev files.
    for (const std::string& child : Children(dir)) {
        const std::string number = ReadFirstLine(dir + "/" + child + "/partition");
        if (number.empty()) continue;
        DiskPartition p;
        p.name = child;
        p.number = std::atoi(number.c_str());
        p.dev = ReadFirstLine(dir + "/" + child + "/dev");
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> UnderlyingDisks(const SystemRoots& roots, const std::string& blockName) {
    std::set<std::string> disks;
    CollectDisks(roots, roots.Resolver(), blockName, disks, 0);
    return {disks.begin(), disks.end()};
}

WriteSafetyResult CheckWriteSafety(const std::string& path, const SystemRoots& roots) {
    WriteSafetyResult r;
    const CardSourceResolver res = roots.Resolver();
    const CardSourceResult resolved = res.Resolve(path);
    if (!resolved.ok)
        return Refuse(r, WriteSafetyVerdict::Unresolvable, path + " is neither a card image file nor a card");
    r.source = resolved.source;
    if (r.source.kind == CardSourceKind::ImageFile) {
        r.verdict = WriteSafetyVerdict::Allowed;
        return r;
    }
    const std::string& disk = r.source.diskName;
    const std::string devPath = roots.dev + "/" + disk;
    if (!res.IsRemovableDisk(disk))
        return Refuse(r, WriteSafetyVerdict::NotRemovable,
                      devPath + " is not a removable disk; only SD cards are written");

    const std::vector<MountEntry> mounts = res.Mounts();
    for (const MountEntry& m : mounts) {
        // Only the mount at / is checked here, through every disk under it, so a root on a stacked
        // volume still counts.
        if (m.mountPoint != "/") continue;
        for (const std::string& d : UnderlyingDisks(roots, res.BlockNameOf(m.major, m.minor)))
            if (d == disk) return Refuse(r, WriteSafetyVerdict::HoldsRoot, devPath + " holds the root file system");
    }

    // The disk's own major:minor, compared with each mount to catch the whole disk mounted without
    // a partition table.
    const std::string diskDev = ReadFirstLine(RealPath(roots.sys + "/class/block/" + disk) + "/dev");
    const std::vector<DiskPartition> parts = DiskPartitions(roots, disk);
    for (const MountEntry& m : mounts) {
        const std::string dev = DevNumbers(m.major, m.minor);
        if (!diskDev.empty() && dev == diskDev)
            return Refuse(r, WriteSafetyVerdict::InUse, devPath + " is mounted whole on " + m.mountPoint);
        for (const DiskPartition& p : parts) {
            if (p.dev.empty() || p.dev != dev) continue;
            // Partition 1 may be mounted, and its mount point is recorded in cardMounts; any other
            // mounted partition refuses.
            if (p.number != 1)
                return Refuse(r, WriteSafetyVerdict::InUse,
                              roots.dev + "/" + p.name + " is mounted on " + m.mountPoint +
                                  "; only the card's FAT partition may be mounted");
            r.cardMounts.push_back(m.mountPoint);
        }
        // A volume built over one of the card's partitions (device mapper, RAID).
        const std::string block = res.BlockNameOf(m.major, m.minor);
        // Only names with no whole disk are followed, so plain partitions already matched above
        // are not walked again.
        if (!block.empty() && res.WholeDiskOf(block).empty())
            for (const std::string& d : UnderlyingDisks(roots, block))
                if (d == disk)
                    return Refuse(r, WriteSafetyVerdict::InUse,
                                  devPath + " carries a volume mounted on " + m.mountPoint);
    }

    std::ifstream swaps(roots.proc + "/swaps");
    std::string line;
    std::getline(swaps, line); // heading
    while (std::getline(swaps, line)) {
        std::istringstream in(line);
        std::string file;
        in >> file;
        // Takes the name after the last slash, so /dev/sdb2 gives sdb2; a line with no slash keeps
        // its whole first field.
        const std::string name = file.substr(file.find_last_of('/') + 1);
        bool ours = name == disk;
        for (const DiskPartition& p : parts) ours = ours || name == p.name;
        if (ours) return Refuse(r, WriteSafetyVerdict::InUse, file + " is in use as swap space");
    }

    // An allowed result carries the partition-1 mount points gathered above; Refuse clears them.
    r.verdict = WriteSafetyVerdict::Allowed;
    return r;
}

} // namespace corvid
