// Test helpers for the card image builder: run corvid-mkcard on a scenario,
// read the image back sector by sector with the test's own little reader.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mkcardtest {

namespace fs = std::filesystem;
using Sector = std::array<uint8_t, 512>;

// Little-endian readers of the byte at offset o; the top byte in U32 is widened first so that
// shifting it by 24 cannot overflow a signed int.
inline uint32_t U8(const uint8_t* p, size_t o) { return p[o]; }
inline uint32_t U16(const uint8_t* p, size_t o) { return p[o] | (p[o + 1] << 8); }
inline uint32_t U32(const uint8_t* p, size_t o)
{
    return p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) | (static_cast<uint32_t>(p[o + 3]) << 24);
}

// A per-test scratch directory, created on construction and removed with everything in it on
// destruction.
class TempDir {
public:
    TempDir()
    {
        // The process id separates concurrent test processes, and this counter separates
        // directories within one process.
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("corvid-mkcard-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs a shell command and returns its exit status and standard output.
inline int RunShell(const std::string& command, std::string* out = nullptr)
{
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    // All output is read to end of file before pclose, so the command has finished when its status
    // is taken.
    int status = ::pclose(p);
    if (out)
        *out = text;
    // A command that failed to start or did not exit normally, for instance one killed by a
    // signal, yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes the scenario and builds the image; returns the tool's exit status.
inline int BuildImage(const TempDir& dir, const std::string& scenario, const std::string& image,
                      std::string* messages = nullptr)
{
    const fs::path json = dir / (image + ".json");
    // The temporary stream is flushed and closed at the end of this statement, before the tool
    // reads the file.
    std::ofstream(json) << scenario;
    // Each path is single-quoted so spaces survive the shell, and stderr is merged into the
    // captured messages.
    return RunShell(std::string("'") + CORVID_MKCARD + "' '" + json.string() + "' '" + (dir / image).string() + "' 2>&1",
               messages);
}

class Image {
public:
    explicit Image(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Image()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    Sector Read(uint64_t sector) const
    {
        Sector s{};
        // A short read records a non-fatal test failure and returns the zero-filled sector.
        if (::pread(fd_, s.data(), 512, static_cast<off_t>(sector * 512)) != 512)
            ADD_FAILURE() << "short read at sector " << sector;
        return s;
    }
    std::vector<uint8_t> ReadBytes(uint64_t sector, size_t bytes) const
    {
        std::vector<uint8_t> out(bytes);
        if (::pread(fd_, out.data(), bytes, static_cast<off_t>(sector * 512)) != static_cast<ssize_t>(bytes))
            ADD_FAILURE() << "short read at sector " << sector;
        return out;
    }

private:
    int fd_;
};

// The card's partition 2 bounds as the MBR gives them.
struct Partition2 {
    uint32_t start = 0, last = 0;
};
// Reads MBR entry 2 at offset 462: its starting LBA at +8 and its sector count at +12.
inline Partition2 ReadPartition2(const Image& img)
{
    Sector mbr = img.Read(0);
    Partition2 p;
    p.start = U32(mbr.data(), 462 + 8);
    // For example, start 931770 and size 14570955 give last 15502724.
    p.last = p.start + U32(mbr.data(), 462 + 12) - 1;
    return p;
}

struct Areas {
    uint32_t contStart, contEnd, eventStart, eventEnd, histStart, histEnd;
};
// Six 32-bit values from header offset 446: the continuous, event and history areas' first and
// last sectors.
inline Areas ReadAreas(const Sector& h)
{
    return {U32(h.data(), 446), U32(h.data(), 450), U32(h.data(), 454),
            U32(h.data(), 458), U32(h.data(), 462), U32(h.data(), 466)};
}

}  // namespace mkcardtest
