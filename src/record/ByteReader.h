// Checked little-endian access to byte buffers. A read past the end never
// touches memory outside the span: it yields zero and marks the reader failed,
// so a parser checks `ok()` once after a run of reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace corvid {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data, size_t offset = 0)
        : data_(data), pos_(offset), ok_(offset <= data.size()) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return ok_ && pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    std::span<const uint8_t> data() const { return data_; }

    void seek(size_t offset) {
        if (offset > data_.size()) ok_ = false;
        else pos_ = offset;
    }
    void skip(size_t n) {
        if (n > remaining()) { ok_ = false; pos_ = data_.size(); }
        else pos_ += n;
    }
    // Copies n bytes into out; on a short buffer fills out with zeros and fails.
    bool read(uint8_t* out, size_t n) {
        if (n > remaining()) {
            if (n) std::memset(out, 0, n);
            ok_ = false;
            pos_ = data_.size();
            return false;
        }
        if (n) std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    uint8_t u8() { uint8_t b = 0; read(&b, 1); return b; }
    uint16_t u16() { uint8_t b[2]; read(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
    uint32_t u32() {
        uint8_t b[4]; read(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint64_t u64() { uint64_t lo = u32(); uint64_t hi = u32(); return lo | (hi << 32); }
    int16_t s16() { return int16_t(u16()); }
    int32_t s32() { return int32_t(u32()); }

    // Random access without moving: value at an absolute offset, 0 and failure when outside.
    uint8_t u8At(size_t off) const { return off < data_.size() ? data_[off] : 0; }
    uint16_t u16At(size_t off) const { ByteReader r(data_, off); return r.u16(); }
    uint32_t u32At(size_t off) const { ByteReader r(data_, off); return r.u32(); }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The writing counterpart: writes past the end store nothing and fail.
class ByteWriter {
public:
    explicit ByteWriter(std::span<uint8_t> data, size_t offset = 0)
        : data_(data), pos_(offset), ok_(offset <= data.size()) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return ok_ && pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    void skip(size_t n) {
        if (n > remaining()) { ok_ = false; pos_ = data_.size(); }
        else pos_ += n;
    }
    bool write(const uint8_t* in, size_t n) {
        if (n > remaining()) { ok_ = false; pos_ = data_.size(); return false; }
        if (n) std::memcpy(data_.data() + pos_, in, n);
        pos_ += n;
        return true;
    }
    void u8(uint8_t v) { write(&v, 1); }
    void u16(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; write(b, 2); }
    void u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        write(b, 4);
    }
    void u64(uint64_t v) { u32(uint32_t(v)); u32(uint32_t(v >> 32)); }

private:
    std::span<uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace corvid
