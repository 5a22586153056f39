// The partition table a card gets when it is prepared for the recorder: heads from
// 16 doubling up to 255, whole cylinders of 63 × heads sectors, the first partition
// one track in. Sizes above 100 are sectors, 100 and below a percentage of the
// cylinders; a size of 0 leaves the entry empty.
#pragma once

#include <array>
#include <cstdint>

namespace corvid {

// Partition 1 as the recorder wants it (before rounding to cylinders).
inline constexpr uint32_t kPartition1Request = 942080;

struct PartitionTablePlan {
    bool ok = false;
    uint32_t heads = 0;              // H
    uint32_t sectorsPerCylinder = 0; // Y = 63 × H
    uint64_t cylinders = 0;          // whole cylinders of the card
    std::array<uint32_t, 4> start{}; // first sector of each entry (0: empty)
    std::array<uint32_t, 4> size{};  // sector count of each entry (0: empty)
    std::array<uint8_t, 512> sector{}; // the table as written to sector 0
};

// Plans the table for a card of totalSectors with the four requested sizes. Fails
// when an entry would reach past the card's last whole cylinder or a value does
// not fit the table's 32-bit fields.
PartitionTablePlan PlanPartitionTable(uint64_t totalSectors, const std::array<uint64_t, 4>& requests);

// The recorder's two partitions: kPartition1Request sectors, then the rest.
PartitionTablePlan PlanRecorderPartitions(uint64_t totalSectors);

} // namespace corvid
