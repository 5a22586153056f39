// The card image file: created at its full size as a sparse file; only the
// sectors the recorder would have written are written.
#pragma once

#include <cstdint>
#include <string>

namespace corvid::mkcard {

class SparseImage {
public:
    SparseImage() = default;
    SparseImage(const SparseImage&) = delete;
    SparseImage& operator=(const SparseImage&) = delete;
    ~SparseImage();

    // Creates (truncating) the file with `sectors` sectors of zeros.
    bool Create(const std::string& path, uint64_t sectors);
    uint64_t Sectors() const { return sectors_; }

    // Writes `count` whole sectors from `data` at `sector`; false when out of range or on an I/O error.
    bool Write(uint64_t sector, const uint8_t* data, uint64_t count = 1);
    // Reads `count` whole sectors (never-written sectors read as zeros).
    bool Read(uint64_t sector, uint8_t* data, uint64_t count = 1) const;
    bool Close();

private:
    int fd_ = -1;
    uint64_t sectors_ = 0;
};

}  // namespace corvid::mkcard
