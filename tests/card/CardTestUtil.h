// Small helpers shared by the card tests: patterned media and temporary files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "card/MemoryBlockDevice.h"

namespace corvid::test {

// Every byte tells its sector and offset apart from its neighbours.
inline uint8_t PatternByte(uint64_t pos) { return static_cast<uint8_t>(pos * 7 + pos / 512 * 13 + 1); }

// Byte i equals PatternByte(i); e.g. byte 513 holds (3591 + 13 + 1) mod 256 = 21.
inline std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = PatternByte(i);
    return v;
}

// Sizes are whole 512-byte sectors; writable false gives a read-only medium for write-protection
// tests.
inline std::shared_ptr<MemoryBlockDevice> PatternDevice(size_t sectors, bool writable = true) {
    return std::make_shared<MemoryBlockDevice>(Pattern(sectors * 512), writable);
}

class TempDir {
public:
    // mkdtemp fills in the XXXXXX of tmpl's buffer and creates the directory, whose name is kept
    // as path_.
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvid-card-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    // Removes the directory and everything in it; the error_code overload keeps a failure from
    // throwing in the destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Returns a std::string, so dir_ / "card.img" is a plain path string.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Truncates any existing file; a write error is not reported.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace corvid::test
