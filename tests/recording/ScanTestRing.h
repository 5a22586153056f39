// A compact writer of continuous and event rings for the scan tests: segments
// framed by index records, four-sector frame chunks (picture record, one sector
// of picture data, sound record, closing sector), back links, frame sequences,
// pass numbers, and the wrap to the area start.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "card/CardDevice.h"
#include "card/MemoryBlockDevice.h"
#include "record/DateTimeMN.h"
#include "record/TimeValue.h"
#include "recording/CardHeader.h"

namespace corvid::scantest {

// Marks one index record of a recording as an event: segment picks the segment, record picks the
// copy counted back from the trailing end, and the other fields are written into that copy.
struct EventMark {
    uint32_t segment = 0, record = 0;   // record 0 = end record E, j = E − j
    uint8_t eventKind = 0x01;
    uint16_t trigger = 0;
    uint8_t flag = 1;
};

// One recording to write: kind goes into every record, segments gives each segment's frame count
// in order, and rate counts frames per unit, where FrameTime takes unit 2 as minutes, 3 as hours
// and any other as seconds.
struct Recording {
    uint8_t kind = 1;
    std::vector<uint32_t> segments;     // frame counts
    uint16_t rate = 5;
    uint8_t unit = 1;
    int generation = -1;                // -1: the card's
    std::vector<EventMark> events;
};

// Where Write put a segment: its first and last sector and the pass it was written in.
struct PlacedSegment { uint32_t start, end, pass; };

class TestRing {
public:
    // Sectors per frame: picture record, picture data, sound record and closing sector.
    static constexpr uint32_t kChunk = 4;

    // Sector numbers are card sectors and the buffer starts at sector 0, so it holds last + 8
    // sectors; the first pass is one above the mark, so no record starts out hidden.
    TestRing(uint32_t first, uint32_t last, uint8_t n, uint32_t mark = 0, uint8_t generation = 7)
        : a(first), b(last), n(n), mark(mark), generation(generation), cursor(first), pass(mark + 1),
          bytes(std::make_shared<std::vector<uint8_t>>(size_t(last + 8) * 512, 0)) {}

    // a and b are the area's first and last sector; n goes into the header as paramCount and sets
    // how many index records frame each segment, n + 1 on each side.
    uint32_t a, b;
    uint8_t n;
    uint32_t mark;
    uint8_t generation;
    // cursor is the next free sector and pass the number written into records; sequence and
    // nextIdentity run on across recordings.
    uint32_t cursor;
    uint32_t pass;
    uint32_t sequence = 1;
    uint32_t nextIdentity = 100;
    TimeValue base = MakeValidTime(2013, 5, 1, 10, 0, 0);
    std::vector<uint32_t> written;      // picture record sectors in write order
    std::vector<PlacedSegment> placed;
    std::shared_ptr<std::vector<uint8_t>> bytes;

    uint8_t* At(uint32_t sector) { return bytes->data() + size_t(sector) * 512; }
    void Put32(uint32_t sector, size_t off, uint32_t v) {
        uint8_t* p = At(sector) + off;
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    uint32_t Get32(uint32_t sector, size_t off) {
        const uint8_t* p = At(sector) + off;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Stores a time in the six-byte date-time form that the records use.
    static void PutTime(uint8_t* p, TimeValue t) {
        CDateTimeMN f;
        f.FromTime(t);
        std::memcpy(p, f.Bytes().data(), 6);
    }

    // The recorder begins the area again from its start (after a deletion mark).
    void RestartPass(uint32_t newPass) {
        cursor = a;
        pass = newPass;
    }

    // Frame time of frame k of a recording starting at `start`.
    TimeValue FrameTime(TimeValue start, uint32_t k, const Recording& r) const {
        const uint32_t secs = r.unit == 3 ? 3600 : r.unit == 2 ? 60 : 1;
        // Integer division: at rate 5 in seconds frame 9 is 1 second in; at rate 2 in minutes
        // frame k is 30k seconds in.
        return start + TimeValue(uint64_t(k) * secs / r.rate);
    }

    // Writes a recording; returns its start time.
    TimeValue Write(const Recording& r) {
        const uint32_t id = nextIdentity++;
        const uint8_t gen = r.generation < 0 ? generation : uint8_t(r.generation);
        const TimeValue start = base;
        uint32_t frameIndex = 0;
        for (size_t j = 0; j < r.segments.size(); ++j) {
            const uint32_t count = r.segments[j];
            // Sectors a segment needs: with n 1 and 4 frames, 2 + 2 + 16 = 20, so S is 1000 and E
            // 1019, frames fill 1002 to 1017 and the trailing records sit at 1018 and 1019.
            const uint32_t total = 2 + 2 * n + count * kChunk;
            if (total > b - a + 1) std::abort();   // a segment larger than the area
            // A segment that would run past b starts again at a with the next pass.
            if (cursor + total - 1 > b) {
                cursor = a;
                ++pass;
            }
            const uint32_t S = cursor, E = cursor + total - 1;
            uint32_t s = S + n + 1;
            for (uint32_t k = 0; k < count; ++k, s += kChunk) {
                const uint32_t g = s + 2;
                std::memset(At(s), 0, kChunk * 512);
                Put32(s, 0, 0xFFFFD101);
                Put32(s, 4, id);
                At(s)[8] = r.kind;
                At(s)[9 + 8] = gen;
                PutTime(At(s) + 9 + 9, FrameTime(start, frameIndex + k, r));
                std::memcpy(At(s) + 9 + 77, "CARD-1", 6);
                std::memcpy(At(s) + 9 + 101, "DEV-1", 5);
                Put32(s, 426, 4);
                Put32(s, 432, kChunk);
                Put32(s, 436, s);
                Put32(s, 440, g);
                const uint32_t dist[5] = {1, 10, 100, 1000, 10000};
                // Back links point at the picture records 1, 10, 100, 1000 and 10000 frames
                // earlier, or 0 when fewer were written; for the twelfth frame only the first two
                // are set.
                for (int l = 0; l < 5; ++l)
                    Put32(s, 452 + 4 * l, written.size() >= dist[l] ? written[written.size() - dist[l]] : 0);
                Put32(s, 472, sequence++);
                Put32(s, 476, pass);
                // The identity at the start of the data sector is the repeat read at byte 512 of a
                // 516-byte picture record.
                Put32(s + 1, 0, id);
                // The sound record copies the picture record with its own tag and links to the
                // closing sector, which copies it again with the identity first.
                std::memcpy(At(g), At(s), 512);
                Put32(g, 0, 0xFFFFD102);
                Put32(g, 436, g + 1);
                Put32(g, 440, g + 1);
                std::memcpy(At(g + 1), At(g), 512);
                Put32(g + 1, 0, id);
                written.push_back(s);
            }
            for (uint32_t pos = 0; pos <= n; ++pos) {
                const uint32_t x = E - pos;
                std::memset(At(x), 0, 512);
                // End tags differ between a recording's first segment and its later ones.
                Put32(x, 0, j == 0 ? 0xFFFFD104 : 0xFFFFD106);
                Put32(x, 4, id);
                Put32(x, 8, count);
                At(x)[12] = r.kind;
                At(x)[14] = uint8_t(r.rate);
                At(x)[15] = uint8_t(r.rate >> 8);
                At(x)[16] = r.unit;
                At(x)[160] = gen;
                At(x)[164 + 8] = gen;
                PutTime(At(x) + 164 + 9, FrameTime(start, frameIndex + count - 1, r));
                // An event mark changes only the copy it names.
                for (const EventMark& m : r.events) {
                    if (m.segment != j || m.record != pos) continue;
                    At(x)[132] = m.flag;
                    At(x)[164 + 55] = m.eventKind;
                    At(x)[164 + 67] = uint8_t(m.trigger);
                    At(x)[164 + 68] = uint8_t(m.trigger >> 8);
                }
                // Every copy carries the segment's start and end sectors and its pass.
                Put32(x, 484, S);
                Put32(x, 488, E);
                Put32(x, 508, pass);
                // The leading side mirrors the trailing side; S carries the start tag.
                std::memcpy(At(S + pos), At(x), 512);
                // The copy at S gets a start tag, one for a recording's first segment and another
                // for later ones, which the ScanArea tests read as the segment start and
                // next-segment start tags, and its own sector in place of E.
                if (pos == 0) {
                    Put32(S, 0, j == 0 ? 0xFFFFD103 : 0xFFFFD105);
                    Put32(S, 488, S);
                }
            }
            placed.push_back({S, E, pass});
            cursor = E + 1;
            frameIndex += count;
        }
        // Moves the next recording's start time an hour on.
        base += 3600;
        return start;
    }

    // The continuous and event areas are both set to this ring, so the scan's kind decides which
    // recordings count.
    CCardHeader Header() const {
        CCardHeader h;
        h.generation.Set(generation);
        h.paramCount.Set(n);
        h.contStart.Set(a);
        h.contEnd.Set(b);
        h.eventStart.Set(a);
        h.eventEnd.Set(b);
        h.contMark.Set(mark);
        h.eventMark.Set(mark);
        return h;
    }

    // The device reads the shared buffer; the HasRecordedData test writes after taking it and
    // still sees the record.
    CCardDevice Device() const {
        CCardDevice d;
        d.isDrive = true;
        d.OpenDevice(std::make_shared<MemoryBlockDevice>(bytes, false));
        return d;
    }
};

} // namespace corvid::scantest
