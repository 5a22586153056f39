/*
 * Lays out a classic MBR sector for a card. A head count and cylinder size are picked from the
 * total sector count, each of four size requests becomes whole cylinders placed end to end, and
 * PutEntry writes each non-empty entry. PlanRecorderPartitions only supplies the recorder's two
 * requests.
 */
#include "card/PartitionTable.h"

#include "record/ByteReader.h"

namespace corvid {

namespace {

// Writes entry index at offset 446. The CHS start (sector 1) and end (sector 63) keep only the low
// ten cylinder bits, and the LBA start and size are stored little-endian.
void PutEntry(std::array<uint8_t, 512>& s, int index, uint32_t heads, uint64_t firstCyl, uint64_t lastCyl,
              uint8_t startHead, uint8_t type, uint32_t start, uint32_t size) {
    uint8_t* e = s.data() + 446 + 16 * index;
    e[0] = 0;
    e[1] = startHead;
    e[2] = uint8_t(1 | (((firstCyl >> 8) & 3) << 6));
    e[3] = uint8_t(firstCyl & 0xFF);
    e[4] = type;
    e[5] = uint8_t(heads - 1);
    e[6] = uint8_t(63 | (((lastCyl >> 8) & 3) << 6));
    e[7] = uint8_t(lastCyl & 0xFF);
    for (int i = 0; i < 4; ++i) {
        e[8 + i] = uint8_t(start >> (8 * i));
        e[12 + i] = uint8_t(size >> (8 * i));
    }
}

} // namespace

PartitionTablePlan PlanPartitionTable(uint64_t total, const std::array<uint64_t, 4>& requests) {
    PartitionTablePlan p;
    uint32_t h = 16;
    while (total / h / 63 > 1024 && h < 256) h *= 2;
    if (h == 256) h = 255;
    p.heads = h;
    p.sectorsPerCylinder = 63 * h;
    const uint64_t y = p.sectorsPerCylinder;
    p.cylinders = total / y;

    uint64_t nextCyl = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t s = requests[i];
        // Example with 16,065 per cylinder: 942,080 sectors rounds down to 58 cylinders, and entry
        // 0, moved one track in, starts at 63 with 931,707 sectors.
        const uint64_t cyl = s > 100 ? s / y : p.cylinders * s / 100;
        if (cyl == 0) continue;
        const uint64_t first = nextCyl;
        const uint64_t last = first + cyl - 1;
        if (last >= p.cylinders) return p;
        uint64_t start = y * first;
        uint64_t size = y * cyl;
        uint8_t startHead = 0;
        if (i == 0) {
            start += 63;
            size -= 63;
            startHead = 1;
        }
        if (start + size > 0xFFFFFFFFull) return p;
        p.start[i] = uint32_t(start);
        p.size[i] = uint32_t(size);
        PutEntry(p.sector, i, h, first, last, startHead, i == 1 ? 0x00 : 0x06, p.start[i], p.size[i]);
        nextCyl = last + 1;
    }
    p.sector[510] = 0x55;
    p.sector[511] = 0xAA;
    p.ok = true;
    return p;
}

PartitionTablePlan PlanRecorderPartitions(uint64_t total) {
    const uint64_t rest = total > kPartition1Request ? total - kPartition1Request : 0;
    return PlanPartitionTable(total, {kPartition1Request, rest, 0, 0});
}

} // namespace corvid
