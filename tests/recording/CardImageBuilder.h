// Builds small recorder cards in memory for the header tests. Every byte is put
// by explicit offset with the helpers below; the reader's record classes are not
// used, so a misplaced field shows up as a failing test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "card/BlockDevice.h"
#include "card/MemoryBlockDevice.h"

namespace corvid::testcard {

// Sector size in bytes. Every builder makes buffers of this size, and sector n of an image starts
// at byte n * kSector.
inline constexpr size_t kSector = 512;
using Bytes = std::vector<uint8_t>;

// The Put helpers store values little-endian, low byte first, and write through at(), so an offset
// past the buffer throws std::out_of_range. For example, Put16(b, 34, 15000) stores 0x98 at 34 and
// 0x3A at 35.
inline void Put8(Bytes& b, size_t off, uint8_t v) { b.at(off) = v; }
inline void Put16(Bytes& b, size_t off, uint16_t v) {
    b.at(off) = uint8_t(v);
    b.at(off + 1) = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(off + i) = uint8_t(v >> (8 * i));
}
// Copies only the characters, with no terminating zero. The caller keeps off + s.size() within the
// buffer, because begin() + off is not range-checked.
inline void PutText(Bytes& b, size_t off, const std::string& s) {
    std::copy(s.begin(), s.end(), b.begin() + std::ptrdiff_t(off));
}
// Reads back what Put16 wrote. Integer promotion lets the second byte shift into bits 8-15 before
// the result is narrowed.
inline uint16_t Get16(const Bytes& b, size_t off) { return uint16_t(b.at(off) | b.at(off + 1) << 8); }
inline uint32_t Get32(const Bytes& b, size_t off) {
    return uint32_t(b.at(off)) | uint32_t(b.at(off + 1)) << 8 | uint32_t(b.at(off + 2)) << 16 |
           uint32_t(b.at(off + 3)) << 24;
}

// Reserved ranges of the header sector (offset, length): never summed or stored.
inline const std::vector<std::pair<size_t, size_t>> kHeaderGaps = {
    {23, 9}, {39, 2}, {68, 1}, {83, 1}, {90, 12}, {148, 3}, {158, 31}, {191, 255}, {509, 2}};
// Loaded ranges of a parameter-record sector.
inline const std::vector<std::pair<size_t, size_t>> kParamsFields = {
    {20, 3}, {32, 7}, {41, 16}, {79, 1}, {82, 1}, {140, 3}};

// Linear scan over the gap list that returns true for any offset in a half-open range [o, o + n).
// For example, offsets 23 to 31 are in a gap and 32 is not.
inline bool InHeaderGap(size_t off) {
    for (auto [o, n] : kHeaderGaps)
        if (off >= o && off < o + n) return true;
    return false;
}
// Same scan as InHeaderGap, over the parameter-record fields.
inline bool InParamsField(size_t off) {
    for (auto [o, n] : kParamsFields)
        if (off >= o && off < o + n) return true;
    return false;
}

// Single-copy sums as the recorder computes them.
inline uint16_t HeaderSum(const Bytes& h) {
    // The sum runs in unsigned arithmetic and is cut to 16 bits on return, so it is the byte total
    // modulo 65536.
    unsigned s = 0;
    for (size_t i = 0; i < kSector; ++i)
        if (i != 18 && i != 19 && !InHeaderGap(i)) s += h[i];
    return uint16_t(s);
}
inline uint16_t ParamsSum(const Bytes& p) {
    // Only bytes inside kParamsFields count, so the 0xDD filler that MakeParams writes never
    // enters the sum.
    unsigned s = 0;
    for (size_t i = 0; i < kSector; ++i)
        if (InParamsField(i)) s += p[i];
    return uint16_t(s);
}

// A minimal FAT16 boot sector: jump bytes, OEM name, 512 bytes per sector, 16 sectors per cluster,
// 228 sectors per FAT, the file-system type text at 54 and the 0x55AA signature.
inline Bytes MakeFat16Boot() {
    Bytes b(kSector, 0);
    b[0] = 0xEB; b[1] = 0xFE; b[2] = 0x90;
    PutText(b, 3, "MSDOS5.0");
    Put16(b, 11, 512);
    b[13] = 16;
    Put16(b, 22, 228);
    PutText(b, 54, "FAT16   ");
    b[510] = 0x55; b[511] = 0xAA;
    return b;
}

struct Partition {
    uint32_t first;
    uint32_t count;
};

// Each partition entry is 16 bytes starting at 446, with the type byte at +4, the first sector at
// +8 and the count at +12. Parts beyond the fourth are ignored. The second entry gets type 0x00
// while its first and count are still written, so in Build the recorder partition has no FAT type.
inline Bytes MakeMbr(const std::vector<Partition>& parts) {
    Bytes b(kSector, 0);
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        const size_t e = 446 + 16 * i;
        b[e + 4] = i == 1 ? 0x00 : 0x06;
        Put32(b, e + 8, parts[i].first);
        Put32(b, e + 12, parts[i].count);
    }
    b[510] = 0x55; b[511] = 0xAA;
    return b;
}

// Defaults for the varying header fields. The area bounds stay zero until Values() fills them in
// from the card layout.
struct HeaderValues {
    uint8_t generation = 5;
    uint8_t paramCount = 1;
    uint8_t carPulseType = 0;
    uint32_t contStart = 0, contEnd = 0, eventStart = 0, eventEnd = 0, histStart = 0, histEnd = 0;
    uint32_t modelCode = 30;
    uint32_t marks[3] = {7, 8, 9};
};

// A header sector with recognisable values; reserved gaps hold 0xEE (never summed).
inline Bytes MakeHeader(const HeaderValues& v) {
    Bytes h(kSector, 0);
    // The gaps are filled before any field is written, and no field written below falls inside a
    // gap, so the 0xEE bytes never overwrite a value. Because HeaderSum skips the gaps, the filler
    // does not affect the checksum.
    for (auto [o, n] : kHeaderGaps) std::fill_n(h.begin() + std::ptrdiff_t(o), n, uint8_t(0xEE));
    h[0] = v.generation;
    // The format text is written twice, at 1 and at 492, in the same way that generation appears
    // at 0 and 511.
    PutText(h, 1, "KV_FORMAT_1.01__");
    h[20] = v.paramCount;
    // The bytes from 32 to 56 match what MakeParams writes at the same offsets.
    h[32] = 2; h[33] = 21; Put16(h, 34, 15000); h[36] = 1; Put16(h, 37, 30);
    h[41] = 21; Put16(h, 42, 15000); h[44] = 1; Put16(h, 45, 30); Put16(h, 47, 300);
    h[49] = 21; Put16(h, 50, 15000); h[52] = 1; Put16(h, 53, 30); Put16(h, 55, 300);
    h[57] = 0x57; h[58] = 2; h[59] = 2; h[60] = 2; h[61] = 1; h[62] = 3; h[63] = 1;
    Put16(h, 66, 0x6666);
    Put16(h, 69, 0x0500); h[71] = 3; h[72] = 5; h[73] = 5; h[74] = 5;
    h[75] = 0x75; h[76] = 0x76; h[77] = 0x77; h[78] = 0x78;
    h[80] = 3; h[81] = 1; h[84] = 1; h[86] = 0x86; h[87] = 0x87; h[88] = v.carPulseType;
    PutText(h, 102, "CARD-0001");
    PutText(h, 126, "ABCDEFGHIJ");
    h[136] = 1; Put16(h, 137, 0x4321);
    h[146] = 0x46; h[147] = 0x47;
    h[151] = 2; Put16(h, 152, 60);
    h[189] = 5; h[190] = 6;
    // The six area bounds are 32-bit values stored from 446 to 469.
    Put32(h, 446, v.contStart); Put32(h, 450, v.contEnd);
    Put32(h, 454, v.eventStart); Put32(h, 458, v.eventEnd);
    Put32(h, 462, v.histStart); Put32(h, 466, v.histEnd);
    h[470] = 24; h[471] = 3; h[472] = 15; h[473] = 10; h[474] = 20; h[475] = 30;
    Put32(h, 476, v.modelCode);
    Put32(h, 480, v.marks[0]); Put32(h, 484, v.marks[1]); Put32(h, 488, v.marks[2]);
    PutText(h, 492, "KV_FORMAT_1.01__");
    h[511] = v.generation;
    return h;
}

// A parameter record sector; bytes outside its fields hold 0xDD (never summed).
inline Bytes MakeParams() {
    // The whole sector is filled with 0xDD first, and then each field range is zeroed. Field bytes
    // that are not set below therefore read 0, not 0xDD.
    Bytes p(kSector, 0xDD);
    for (auto [o, n] : kParamsFields) std::fill_n(p.begin() + std::ptrdiff_t(o), n, uint8_t(0));
    p[20] = 1; p[21] = 1; p[22] = 1;
    p[32] = 2; p[33] = 21; Put16(p, 34, 15000); p[36] = 1; Put16(p, 37, 30);
    p[41] = 21; Put16(p, 42, 15000); p[44] = 1; Put16(p, 45, 30); Put16(p, 47, 300);
    p[49] = 21; Put16(p, 50, 15000); p[52] = 1; Put16(p, 53, 30); Put16(p, 55, 300);
    return p;
}

// checksum := 2 × (header sum + parameter sums), as the recorder stores it.
inline void Seal(Bytes& header, const std::vector<Bytes>& params) {
    // Must run after every summed byte of the header and of the parameter records is final. For
    // example, a header sum of 1000 with one parameter sum of 200 stores 2400 at offset 18.
    unsigned s = HeaderSum(header);
    for (const Bytes& p : params) s += ParamsSum(p);
    Put16(header, 18, uint16_t(2 * s));
}

// A small card: MBR with a FAT partition at 63 and the recorder partition at S
// (count sectors, L = S + count - 1), header and parameter records at both ends.
struct CardImage {
    // Defaults give a FAT partition at sectors 63-162 and the recorder partition at sectors
    // 200-1199 of a 1400-sector image.
    uint32_t totalSectors = 1400;
    uint32_t S = 200;
    uint32_t count = 1000;
    uint8_t N = 1;
    Bytes bytes;

    uint32_t L() const { return S + count - 1; }
    // A raw pointer into bytes with no range check. It is valid only after Build and until bytes
    // is reassigned.
    uint8_t* Sector(uint32_t n) { return bytes.data() + size_t(n) * kSector; }
    void PutSector(uint32_t n, const Bytes& s) { std::copy(s.begin(), s.end(), bytes.begin() + std::ptrdiff_t(size_t(n) * kSector)); }
    Bytes GetSector(uint32_t n) const {
        return Bytes(bytes.begin() + std::ptrdiff_t(size_t(n) * kSector),
                     bytes.begin() + std::ptrdiff_t(size_t(n + 1) * kSector));
    }
    HeaderValues Values(uint8_t carPulseType = 0) const {
        HeaderValues v;
        v.paramCount = N;
        v.carPulseType = carPulseType;
        // Sector S holds the header and S+1..S+N the parameter records, so the continuous area
        // starts at S+N+1. History ends at L-N-1, which leaves the mirrored records and the header
        // copy at the end. With the defaults this gives 202-600, 601-900 and 901-1197.
        v.contStart = S + N + 1; v.contEnd = S + 400;
        v.eventStart = S + 401; v.eventEnd = S + 700;
        v.histStart = S + 701; v.histEnd = L() - N - 1;
        return v;
    }
    // Writes MBR, boot sector, header copies and parameter records.
    void Build(const HeaderValues& v) {
        // assign() replaces any earlier image, so Build can run again with other values.
        bytes.assign(size_t(totalSectors) * kSector, 0);
        PutSector(0, MakeMbr({{63, 100}, {S, count}}));
        PutSector(63, MakeFat16Boot());
        Bytes h = MakeHeader(v);
        // The record count comes from v.paramCount, not from N, so Build(v) follows whatever the
        // HeaderValues say.
        std::vector<Bytes> params(v.paramCount, MakeParams());
        // Sealing before placing the header means both copies carry the same checksum.
        Seal(h, params);
        PutSector(S, h);
        PutSector(L(), h);
        for (size_t i = 0; i < params.size(); ++i) {
            // Record i is placed at S+1+i and mirrored at L-1-i, so the first record sits next to
            // each header copy.
            PutSector(S + 1 + uint32_t(i), params[i]);
            PutSector(L() - 1 - uint32_t(i), params[i]);
        }
    }
    void Build() { Build(Values()); }
    std::shared_ptr<MemoryBlockDevice> Device(bool writable = true) const {
        return std::make_shared<MemoryBlockDevice>(bytes, writable);
    }
};

// A large medium that stores only the sectors written to it (zeros elsewhere),
// with a log of writes and optional forced write results per sector.
class SparseBlockDevice : public BlockDevice {
public:
    // Only the size is kept at construction. Sectors are stored when they are written.
    explicit SparseBlockDevice(uint64_t sectors) : sectors_(sectors) {}

    // Stores the sector directly, bypassing both the write log and the forced results.
    void PutSector(uint64_t n, const Bytes& s) { data_[n] = s; }
    Bytes GetSector(uint64_t n) const {
        auto it = data_.find(n);
        return it == data_.end() ? Bytes(kSector, 0) : it->second;
    }

    // Fails when the position or length is not a whole number of sectors, or when the range ends
    // past the device. For example, a read at byte 1024 for 1024 bytes on a 3-sector device ends
    // at sector 4, so it fails.
    IoStatus ReadAt(uint64_t pos, std::span<uint8_t> out) override {
        if (pos % kSector || out.size() % kSector || pos / kSector + out.size() / kSector > sectors_)
            return IoStatus::Failed;
        for (size_t i = 0; i < out.size() / kSector; ++i) {
            Bytes s = GetSector(pos / kSector + i);
            std::copy(s.begin(), s.end(), out.begin() + std::ptrdiff_t(i * kSector));
        }
        return IoStatus::Ok;
    }
    IoStatus WriteAt(uint64_t pos, std::span<const uint8_t> in) override {
        // Accepts exactly one sector per call.
        if (pos % kSector || in.size() != kSector || pos / kSector >= sectors_) return IoStatus::Failed;
        const uint64_t n = pos / kSector;
        // The sector is logged before the forced result is checked, so a forced write is still
        // recorded even though its data is not stored.
        writes.push_back(n);
        auto forced = forcedResults.find(n);
        if (forced != forcedResults.end()) return forced->second;
        data_[n] = Bytes(in.begin(), in.end());
        return IoStatus::Ok;
    }
    uint64_t SizeBytes() const override { return sectors_ * kSector; }
    bool IsWritable() const override { return true; }
    std::string Path() const override { return {}; }
    std::unique_ptr<BlockDevice> Reopen() const override { return nullptr; }

    // Sector numbers of WriteAt calls that passed the argument checks, in call order, with repeats
    // kept.
    std::vector<uint64_t> writes;
    std::map<uint64_t, IoStatus> forcedResults;

private:
    uint64_t sectors_;
    std::map<uint64_t, Bytes> data_;
};

// Copies a small card image into a sparse device (to log writes or force results).
inline std::shared_ptr<SparseBlockDevice> SparseFrom(const CardImage& card) {
    auto dev = std::make_shared<SparseBlockDevice>(card.totalSectors);
    for (uint32_t n = 0; n < card.totalSectors; ++n) {
        Bytes s = card.GetSector(n);
        // Only sectors with a nonzero byte are copied. Unwritten sectors read as zeros anyway, so
        // the device reads back the same image.
        if (std::any_of(s.begin(), s.end(), [](uint8_t b) { return b != 0; })) dev->PutSector(n, s);
    }
    return dev;
}

} // namespace corvid::testcard
