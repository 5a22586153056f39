// Typed fields: each unit owns the bytes of one field exactly as the medium
// stores them; values are read and written little-endian. Records (Record.h)
// are ordered lists of units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/ByteReader.h"

namespace corvid {

class CUnitType {
public:
    CUnitType() = default;
    explicit CUnitType(size_t width) : data_(width, 0) {}
    virtual ~CUnitType() = default;
    CUnitType(const CUnitType&) = default;
    CUnitType& operator=(const CUnitType&) = default;

    // Takes the other unit's width and bytes.
    void Assign(const CUnitType& other) { data_ = other.data_; }

    // The width byte (low 8 bits of the byte count).
    uint8_t Width() const { return uint8_t(data_.size()); }
    // Number of bytes the unit stores.
    size_t Size() const { return data_.size(); }
    std::span<const uint8_t> Bytes() const { return data_; }
    std::span<uint8_t> Bytes() { return data_; }

    // Loads Size() bytes from the reader (zeros and a failed reader on a short buffer).
    bool LoadFrom(ByteReader& r) { return r.read(data_.data(), data_.size()); }
    // Stores Size() bytes; a buffer too short stores nothing and fails the writer.
    virtual void WriteTo(ByteWriter& w) const { w.write(data_.data(), data_.size()); }
    // Offset form: writes at offset and returns offset + Size(); returns 0
    // (and writes nothing) when the buffer is too short.
    size_t WriteTo(std::span<uint8_t> buf, size_t offset) const {
        ByteWriter w(buf, offset);
        WriteTo(w);
        return w.ok() ? w.pos() : 0;
    }

    // Sum of the stored bytes as unsigned values, modulo 65536.
    uint16_t ByteSum() const {
        unsigned s = 0;
        for (uint8_t b : data_) s += b;
        return uint16_t(s);
    }
    void Clear() { std::fill(data_.begin(), data_.end(), uint8_t(0)); }

    // Byte i of the field; 0 when the field is narrower.
    uint8_t ByteAt(size_t i) const { return i < data_.size() ? data_[i] : 0; }
    // Stores byte i; false (and nothing stored) when the field is narrower.
    bool SetByteAt(size_t i, uint8_t v) {
        if (i >= data_.size()) return false;
        data_[i] = v;
        return true;
    }

protected:
    uint64_t GetUnsigned(size_t maxBytes) const {
        uint64_t v = 0;
        size_t n = data_.size() < maxBytes ? data_.size() : maxBytes;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(data_[i]) << (8 * i);
        return v;
    }
    // Stores the value's low `bytes` bytes; fails and stores nothing when the unit is narrower.
    bool SetUnsigned(uint64_t v, size_t bytes) {
        if (data_.size() < bytes) return false;
        for (size_t i = 0; i < bytes; ++i) data_[i] = uint8_t(v >> (8 * i));
        return true;
    }
    std::vector<uint8_t> data_;
};

class CUnitTypeByte : public CUnitType {
public:
    CUnitTypeByte() : CUnitType(1) {}
    uint8_t Get() const { return uint8_t(GetUnsigned(1)); }
    bool Set(uint8_t v) { return SetUnsigned(v, 1); }
};

class CUnitTypeShort : public CUnitType {
public:
    CUnitTypeShort() : CUnitType(2) {}
    int16_t Get() const { return int16_t(uint16_t(GetUnsigned(2))); }
    bool Set(int16_t v) { return SetUnsigned(uint16_t(v), 2); }
};

class CUnitTypeUShort : public CUnitType {
public:
    CUnitTypeUShort() : CUnitType(2) {}
    uint16_t Get() const { return uint16_t(GetUnsigned(2)); }
    bool Set(uint16_t v) { return SetUnsigned(v, 2); }
};

class CUnitTypeUInt : public CUnitType {
public:
    CUnitTypeUInt() : CUnitType(4) {}
    uint32_t Get() const { return uint32_t(GetUnsigned(4)); }
    bool Set(uint32_t v) { return SetUnsigned(v, 4); }
};

// 64-bit value stored as its low 32 bits then its high 32 bits, each little-endian
// (which is plain little-endian byte order).
class CUnitTypeULong : public CUnitType {
public:
    CUnitTypeULong() : CUnitType(8) {}
    uint64_t Get() const { return GetUnsigned(8); }
    bool Set(uint64_t v) { return SetUnsigned(v, 8); }
};

// Fixed-width text field holding CP932 bytes, zero-padded.
class CUnitTypeString : public CUnitType {
public:
    CUnitTypeString() = default;
    explicit CUnitTypeString(size_t length) { Resize(length); }

    // (Re)sizes the field to n zero bytes.
    void Resize(size_t n) { data_.assign(n, 0); }
    size_t Length() const { return data_.size(); }
    uint32_t CodePage() const { return 932; }

    // The bytes up to the first zero byte, at most Length() bytes (raw CP932).
    std::string GetText() const {
        size_t n = 0;
        while (n < data_.size() && data_[n] != 0) ++n;
        return std::string(reinterpret_cast<const char*>(data_.data()), n);
    }
    // Zero-fills, then copies at most Length() bytes of the (CP932) text.
    void SetText(std::string_view text) {
        Clear();
        size_t n = text.size() < data_.size() ? text.size() : data_.size();
        for (size_t i = 0; i < n; ++i) data_[i] = uint8_t(text[i]);
    }
};

// Variable-length raw bytes, read as an integer of up to four bytes.
class CUnitTypeVL : public CUnitType {
public:
    CUnitTypeVL() = default;
    explicit CUnitTypeVL(size_t length) { SetLength(length); }
    void SetLength(size_t n) { data_.assign(n, 0); }
    uint32_t Length() const { return uint32_t(data_.size()); }
    uint32_t GetValue() const {
        switch (data_.size()) {
        case 0: return 0;
        case 1: return data_[0];
        case 2: return uint32_t(data_[0]) | uint32_t(data_[1]) << 8;
        case 3: return uint32_t(data_[0]) + ((uint32_t(data_[1]) | uint32_t(data_[2]) << 8) << 8);
        default: return uint32_t(GetUnsigned(4));
        }
    }
    bool SetValue(uint32_t v) { return SetUnsigned(v, data_.size() < 4 ? data_.size() : 4); }
};

} // namespace corvid
