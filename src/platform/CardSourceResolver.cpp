/*
 * Maps a path the user chose to a card source. A regular file becomes an image file. A block node,
 * or a mounted directory found among Mounts(), is traced through sysfs to its whole disk, giving
 * the disk's node under devRoot_ and its first partition's mount point. All lookups go under the
 * roots given to the constructor. Failures set failurePoint to 1 when the path itself is missing
 * or of an unusable kind, and to 2 when no single disk stands behind it. The same class also
 * answers removability and read-only questions for a disk name.
 */
#include "platform/CardSourceResolver.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvid {

namespace {

bool Exists(const std::string& p) {
    // stat follows symbolic links, so a dangling link counts as absent.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    // An unresolvable path gives "", which every caller treats as not found.
    if (::realpath(p.c_str(), buf) == nullptr) return {};
    return buf;
}

std::string BaseName(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

std::string DirName(const std::string& p) {
    size_t s = p.find_last_of('/');
    if (s == std::string::npos) return {};
    return p.substr(0, s);
}

std::string ReadFirstLine(const std::string& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool ValidBlockName(const std::string& n) {
    // Accepts only a single path component, so a joined path stays inside the directory it is
    // joined to; "." and ".." directory entries are refused.
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

} // namespace

CardSourceResolver::CardSourceResolver(std::string procRoot, std::string sysRoot, std::string devRoot)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

std::string CardSourceResolver::BlockNameOf(unsigned major, unsigned minor) const {
    // The MAJOR:MINOR link resolves to the device's sysfs directory, whose base name is the block
    // name.
    std::string link = sysRoot_ + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string real = RealPath(link);
    if (real.empty()) return {};
    std::string name = BaseName(real);
    return ValidBlockName(name) ? name : std::string();
}

std::string CardSourceResolver::WholeDiskOf(const std::string& blockName) const {
    if (!ValidBlockName(blockName)) return {};
    std::string real = RealPath(sysRoot_ + "/class/block/" + blockName);
    if (real.empty()) return {};
    // Only partition directories carry a "partition" attribute; without it, the name is already a
    // whole disk.
    if (!Exists(real + "/partition")) {
        // A volume built over other devices (device mapper, RAID) is no single card.
        bool composed = false;
        // Any real entry under "slaves" means the volume is built on other devices.
        if (DIR* d = ::opendir((real + "/slaves").c_str())) {
            while (dirent* e = ::readdir(d))
                if (ValidBlockName(e->d_name)) composed = true;
            ::closedir(d);
        }
        return composed ? std::string() : blockName;
    }
    // A partition's sysfs directory lies inside its disk's, so .../sdb/sdb1 gives sdb.
    std::string parent = BaseName(DirName(real));
    return ValidBlockName(parent) ? parent : std::string();
}

std::string CardSourceResolver::FirstPartitionMountPoint(const std::string& diskName) const {
    if (!ValidBlockName(diskName)) return {};
    std::string diskDir = RealPath(sysRoot_ + "/class/block/" + diskName);
    if (diskDir.empty()) return {};
    // The partition numbered 1; a disk without partitions may be mounted whole.
    std::string devNumbers;
    if (DIR* d = ::opendir(diskDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (!ValidBlockName(name)) continue;
            // Directory order decides nothing here: the child whose partition file reads exactly
            // "1" is taken.
            if (ReadFirstLine(diskDir + "/" + name + "/partition") == "1") {
                devNumbers = ReadFirstLine(diskDir + "/" + name + "/dev");
                break;
            }
        }
        ::closedir(d);
    }
    // Without a partition 1, the disk's own device numbers are matched, for a card formatted
    // without a table.
    if (devNumbers.empty()) devNumbers = ReadFirstLine(diskDir + "/dev");
    if (devNumbers.empty()) return {};
    std::string fallback;
    for (const MountEntry& m : Mounts()) {
        // The "major:minor" text is compared with the content of the dev attribute.
        if (std::to_string(m.major) + ":" + std::to_string(m.minor) != devNumbers) continue;
        // A mount of the filesystem's root wins. A bind mount of a subdirectory is kept only as a
        // fallback, the first one seen.
        if (m.root == "/") return m.mountPoint;
        if (fallback.empty()) fallback = m.mountPoint;
    }
    return fallback;
}

bool CardSourceResolver::IsRemovableDisk(const std::string& diskName) const {
    if (!ValidBlockName(diskName)) return false;
    std::string base = sysRoot_ + "/block/" + diskName;
    // The kernel's removable flag decides first. Card readers that report 0 are still accepted
    // below if they sit on a USB or MMC path.
    if (ReadFirstLine(base + "/removable") == "1") return true;
    std::string real = RealPath(base);
    if (real.empty()) real = RealPath(sysRoot_ + "/class/block/" + diskName);
    if (real.empty()) return false;
    // .../usb2/2-1/2-1:1.0/host6/... or .../mmc_host/mmc0/mmc0:aaaa/block/mmcblk0
    size_t pos = 0;
    while (pos < real.size()) {
        size_t next = real.find('/', pos);
        if (next == std::string::npos) next = real.size();
        std::string comp = real.substr(pos, next - pos);
        // Any path component starting "usb" or "mmc", such as "usb2" or "mmc_host", counts.
        if (comp.rfind("usb", 0) == 0 || comp.rfind("mmc", 0) == 0) return true;
        pos = next + 1;
    }
    return false;
}

bool CardSourceResolver::IsReadOnlyDisk(const std::string& diskName) const {
    if (!ValidBlockName(diskName)) return false;
    // Only the exact value "1" means read-only; a missing file reads as writable.
    return ReadFirstLine(sysRoot_ + "/block/" + diskName + "/ro") == "1";
}

CardSourceResult CardSourceResolver::Resolve(const std::string& pathIn) const {
    CardSourceResult r;
    std::string path = pathIn;
    // One trailing slash is removed, but "/" itself stays.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) {
        r.failurePoint = 1;
        r.error = ENOENT;
        return r;
    }
    struct stat st {};
    // The stat errno is passed on, for instance ENOENT or EACCES.
    if (::stat(path.c_str(), &st) != 0) {
        r.failurePoint = 1;
        r.error = errno;
        return r;
    }
    if (S_ISREG(st.st_mode)) {
        r.ok = true;
        r.source.kind = CardSourceKind::ImageFile;
        r.source.devicePath = path;
        return r;
    }
    std::string blockName;
    if (S_ISBLK(st.st_mode)) {
        // The device number of the node itself, not of the filesystem it lives on.
        blockName = BlockNameOf(major(st.st_rdev), minor(st.st_rdev));
    } else if (S_ISDIR(st.st_mode)) {
        std::string real = RealPath(path);
        const MountEntry* found = nullptr;
        std::vector<MountEntry> mounts = Mounts();
        // The last match is kept, since a later mount on the same point hides an earlier one.
        for (const MountEntry& m : mounts) // a later mount hides an earlier one
            if (m.mountPoint == real) found = &m;
        if (found == nullptr) {
            r.failurePoint = 2;
            r.error = ENODEV;
            return r;
        }
        blockName = BlockNameOf(found->major, found->minor);
        // If the device-number link does not resolve, a "/dev/…" mount source is tried by its base
        // name, provided sysfs knows it.
        if (blockName.empty() && found->source.rfind("/dev/", 0) == 0) {
            std::string name = BaseName(found->source);
            if (Exists(sysRoot_ + "/class/block/" + name)) blockName = name;
        }
    } else {
        r.failurePoint = 1;
        r.error = ENODEV;
        return r;
    }
    // An empty block name also gives an empty disk here, so every unresolved path ends at failure
    // point 2.
    std::string disk = WholeDiskOf(blockName);
    if (disk.empty()) {
        r.failurePoint = 2;
        r.error = ENODEV;
        return r;
    }
    r.ok = true;
    r.source.kind = CardSourceKind::Disk;
    r.source.diskName = disk;
    // The device path is rebuilt from the disk name under devRoot_, so a partition or a mount
    // point given by the user still yields the whole disk's node.
    r.source.devicePath = devRoot_ + "/" + disk;
    // Empty when nothing on the disk is mounted.
    r.source.configRoot = FirstPartitionMountPoint(disk);
    return r;
}

} // namespace corvid
