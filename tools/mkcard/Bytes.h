// Little-endian byte helpers of the card image builder. Every byte the tool
// writes goes through these, at an explicit offset into a sector buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace corvid::mkcard {

inline constexpr size_t kSectorSize = 512;
using Sector = std::array<uint8_t, kSectorSize>;

inline void Put8(uint8_t* p, size_t off, uint32_t v) { p[off] = static_cast<uint8_t>(v); }
inline void Put16(uint8_t* p, size_t off, uint32_t v)
{
    p[off] = static_cast<uint8_t>(v);
    p[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBytes(uint8_t* p, size_t off, const void* src, size_t n) { std::memcpy(p + off, src, n); }
// A fixed-width text field: the bytes, cut to the width, zero-padded.
inline void PutText(uint8_t* p, size_t off, const std::string& bytes, size_t width)
{
    std::memset(p + off, 0, width);
    std::memcpy(p + off, bytes.data(), bytes.size() < width ? bytes.size() : width);
}
inline uint16_t Get16(const uint8_t* p, size_t off) { return static_cast<uint16_t>(p[off] | (p[off + 1] << 8)); }
inline uint32_t Get32(const uint8_t* p, size_t off)
{
    return static_cast<uint32_t>(p[off]) | (static_cast<uint32_t>(p[off + 1]) << 8) |
           (static_cast<uint32_t>(p[off + 2]) << 16) | (static_cast<uint32_t>(p[off + 3]) << 24);
}

inline uint64_t SectorsFor(uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

}  // namespace corvid::mkcard
