// Records: plain classes whose units are declared in medium order. Each record
// class describes its layout once, in a static template
//
//     template <class Self, class V> static void Layout(Self& s, V& v) {
//         v.field(s.generation);      // a unit, loaded/stored and summed
//         v.unsummed(s.checksum);     // a unit left out of the running sum
//         v.gap(9);                   // reserved bytes: neither loaded nor stored
//         v.record(s.settings);       // a sub-record at the running offset
//     }
//
// and derives from CRecord<Self>, which provides Parse, WriteTo, the stored size
// and the running 16-bit checksum. Derived records may define
// `void OnParsed()` (derived in-memory members) and `bool IsValid() const`
// (their own validity test, e.g. magic values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "record/ByteReader.h"
#include "record/Unit.h"

namespace corvid {

namespace record_detail {

struct Loader {
    ByteReader r;
    unsigned sum = 0;
    void field(CUnitType& u) {
        u.LoadFrom(r);
        sum += u.ByteSum();
    }
    void unsummed(CUnitType& u) { u.LoadFrom(r); }
    void gap(size_t n) { r.skip(n); }
    // A sub-record is loaded at the running offset, its bytes count towards the
    // enclosing record's sum, and its own derived members are computed afterwards.
    template <class R> void record(R& sub) {
        R::Layout(sub, *this);
        if constexpr (requires { sub.OnParsed(); }) sub.OnParsed();
    }
};

struct Storer {
    ByteWriter w;
    void field(const CUnitType& u) { u.WriteTo(w); }
    void unsummed(const CUnitType& u) { u.WriteTo(w); }
    void gap(size_t n) { w.skip(n); }
    template <class R> void record(const R& sub) { R::Layout(sub, *this); }
};

struct Summer {
    unsigned sum = 0;
    void field(const CUnitType& u) { sum += u.ByteSum(); }
    void unsummed(const CUnitType&) {}
    void gap(size_t) {}
    template <class R> void record(const R& sub) { R::Layout(sub, *this); }
};

struct Sizer {
    size_t size = 0;
    void field(const CUnitType& u) { size += u.Size(); }
    void unsummed(const CUnitType& u) { size += u.Size(); }
    void gap(size_t n) { size += n; }
    template <class R> void record(const R& sub) { R::Layout(sub, *this); }
};

} // namespace record_detail

template <class Derived>
class CRecord {
public:
    // Loads every unit in declared order from buf starting at offset. False when the
    // buffer is too short for the record (units then hold zeros where bytes were
    // missing) or when the record's own validity test fails.
    bool Parse(std::span<const uint8_t> buf, size_t offset = 0) {
        record_detail::Loader l{ByteReader(buf, offset)};
        Derived::Layout(self(), l);
        computedChecksum = uint16_t(l.sum);
        self().OnParsed();
        complete_ = l.r.ok();
        return complete_ && self().IsValid();
    }

    // Stores every unit in declared order at offset, leaving reserved gaps as they
    // were. Returns the offset after the last field, or 0 when the buffer is too short
    // (nothing past the buffer is written).
    size_t WriteTo(std::span<uint8_t> buf, size_t offset) const {
        if (offset > buf.size() || buf.size() - offset < StoredSize()) return 0;
        record_detail::Storer s{ByteWriter(buf, offset)};
        Derived::Layout(self(), s);
        return s.w.ok() ? s.w.pos() : 0;
    }

    // Sum of the bytes of all summed fields as they are now, modulo 65536.
    uint16_t FieldSum() const {
        record_detail::Summer s;
        Derived::Layout(self(), s);
        return uint16_t(s.sum);
    }

    size_t StoredSize() const {
        record_detail::Sizer s;
        Derived::Layout(self(), s);
        return s.size;
    }

    // Whether the last Parse found all its bytes in the buffer.
    bool Complete() const { return complete_; }

    void OnParsed() {}
    bool IsValid() const { return true; }

    // Running 16-bit sum of the loaded field bytes of the last Parse.
    uint16_t computedChecksum = 0;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    bool complete_ = false;
};

} // namespace corvid
