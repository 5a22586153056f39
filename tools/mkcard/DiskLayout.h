// The card's partition table and the FAT16 file system of partition 1, laid
// out the way the recorder's formatter lays them out.
#pragma once

#include "Bytes.h"
#include "SparseImage.h"

#include <cstdint>

namespace corvid::mkcard {

struct PartitionPlan {
    uint32_t heads = 0;               // H
    uint32_t start[2] = {0, 0};       // first sectors of partitions 1 and 2
    uint32_t size[2] = {0, 0};        // sector counts
    bool ok = false;                  // false when the card is too small for the two partitions
};

// Partition 1 is requested at 942,080 sectors and partition 2 at the rest, in whole cylinders.
PartitionPlan PlanPartitions(uint64_t totalSectors);
// Sector 0.
Sector BuildMbr(const PartitionPlan& plan);
// Writes the FAT16 boot sector, the FAT and the root directory (with the volume label entry).
bool WriteFat16(SparseImage& image, const PartitionPlan& plan);

}  // namespace corvid::mkcard
