// Card images whose FAT partition holds files put there by an outside tool (mtools),
// so that what the tests expect to read comes from what mtools wrote, not from the
// reader under test. The images are built by corvid-mkcard, whose partition 1 starts
// at sector 63 (a FAT16 volume: one reserved sector, one FAT, 32 root sectors).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"

namespace corvid::test {

inline constexpr uint64_t kFatPartitionSector = 63;

// mtools on partition 1 of img: tool is "mmd", "mcopy", "mdel", "mshowfat", ...
inline CommandResult Mtools(const std::string& tool, const std::string& img, const std::string& args) {
    return RunCommand("MTOOLS_SKIP_CHECK=1 " + tool + " -i '" + img + "@@" +
                      std::to_string(kFatPartitionSector * 512) + "' " + args);
}

// Writes bytes as "::path" (the folders must exist), replacing a file of that name.
inline bool PutFatFile(const std::string& img, const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    static int counter = 0;
    const fs::path tmp =
        fs::temp_directory_path() / ("corvid-fat-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::ofstream(tmp, std::ios::binary) << bytes;
    const CommandResult r = Mtools("mcopy", img, "-o '" + tmp.string() + "' '::" + path + "'");
    fs::remove(tmp);
    return r.status == 0;
}

inline bool MakeFatFolder(const std::string& img, const std::string& path) {
    return Mtools("mmd", img, "'::" + path + "'").status == 0;
}

// The clusters of a file or folder as mshowfat lists them ("<4> <6-7>" gives 4, 6, 7).
inline std::vector<uint32_t> FatClusters(const std::string& img, const std::string& path) {
    const CommandResult r = Mtools("mshowfat", img, "'::" + path + "'");
    std::vector<uint32_t> out;
    if (r.status != 0) return out;
    const size_t colon = r.out.find(' ');
    for (size_t pos = r.out.find('<', colon); pos != std::string::npos; pos = r.out.find('<', pos + 1)) {
        const size_t end = r.out.find('>', pos);
        if (end == std::string::npos) break;
        const std::string run = r.out.substr(pos + 1, end - pos - 1);
        const size_t dash = run.find('-');
        const uint32_t first = uint32_t(std::stoul(run.substr(0, dash)));
        const uint32_t last = dash == std::string::npos ? first : uint32_t(std::stoul(run.substr(dash + 1)));
        for (uint32_t c = first; c <= last; ++c) out.push_back(c);
    }
    return out;
}

// Overwrites bytes of the image at an absolute byte position.
inline bool PatchImage(const std::string& img, uint64_t pos, const std::vector<uint8_t>& bytes) {
    std::fstream f(img, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(pos));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

inline std::vector<uint8_t> Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

struct FatFileSpec {
    std::string path;  // "config/version.ini"; a path ending in '/' makes a folder
    std::string bytes;
};

// A card from the scenario (corvid-mkcard) with these files and folders put into its
// FAT partition in order; "" on failure, with the reason in error.
inline std::string CardWithFatFiles(const std::string& scenario, const std::string& name,
                                    const std::vector<FatFileSpec>& files, std::string* error = nullptr) {
    const std::filesystem::path img = BuildCard(scenario, name, error);
    if (img.empty()) return {};
    for (const FatFileSpec& f : files) {
        const bool folder = !f.path.empty() && f.path.back() == '/';
        const bool ok = folder ? MakeFatFolder(img, f.path.substr(0, f.path.size() - 1)) : PutFatFile(img, f.path, f.bytes);
        if (!ok) {
            if (error) *error = "mtools could not write " + f.path;
            return {};
        }
    }
    return img.string();
}

} // namespace corvid::test
