// The loaded header state of a recording source: both header copies, both copies
// of the parameter records, and where they live (S, L, N). The recorder keeps
// copy 1 at the first sector S of its partition with the parameter records after
// it (S+1+i), and mirrors both at the partition's end: copy 2 at the last sector L
// and parameter record i at L-1-i.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/CardHeader.h"
#include "recording/MbrRecord.h"
#include "recording/RecordParams.h"

namespace corvid {

// Why a header load failed (the result stays 0 / 1).
enum class HeaderLoadError : uint8_t {
    None = 0,
    NotOpen,              // the device is not open
    MbrUnreadable,        // sector 0 cannot be read
    InvalidMbr,           // no valid partition table
    TooFewPartitions,     // fewer than two partitions
    PartitionUnreadable,  // a partition's first sector lies outside the medium or cannot be read
    NotBootSector,        // a partition's first sector is not a boot sector
    PartitionOutOfRange,  // the recorder partition (S .. L) does not lie within the medium
    HeaderUnreadable,     // header copy 1 or copy 2 cannot be read
    TooManyParamRecords,  // paramCount above 1
    ParamUnreadable,      // a parameter record cannot be read
    ChecksumMismatch,     // the checksum over both copies does not match
};

struct CardHeaderState {
    CMbrRecord mbr;
    int32_t partitionCount = 0;
    CCardHeader header1;                  // copy 1, at S
    CCardHeader header2;                  // copy 2, at L
    std::vector<CRecordParams> params1;   // copy 1, record i at S+1+i
    std::vector<CRecordParams> params2;   // copy 2, record i at L-1-i
    uint8_t paramCount = 0;               // N
    uint32_t firstHeaderSector = 0;       // S
    uint32_t lastHeaderSector = 0;        // L
    // 1 for a card, 0 for a backup folder (whose header positions are file positions).
    uint8_t isCard = 1;

    HeaderLoadError loadError = HeaderLoadError::None;
    int errorPartition = 0;               // 1-based partition for the partition errors
    int errorCopy = 0;                    // 1 or 2 for the header/parameter read errors
};

// A short English description of the last load failure ("" when none), e.g.
// "partition 2 is not a boot sector".
std::string HeaderLoadErrorText(const CardHeaderState& state);

} // namespace corvid
