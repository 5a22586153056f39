// One segment of a continuous or event recording in a list.
#pragma once

#include <cstdint>
#include <string>

#include "recording/IndexRecord.h"

namespace corvid {

class CKVAreaDat {
public:
    CIndexRecord startRecord;
    CIndexRecord endRecord;
    uint32_t firstFrame = 0;    // frames of the recording before this segment
    uint32_t frameCount = 0;
    // Where a backup file holds the segment (not used for a card).
    int64_t displacement = 0;
    uint8_t scrambleIndex = 0;
    std::string filePath;
    std::string cardIdText;     // UTF-8, from the first frame's information
    std::string deviceIdText;   // UTF-8
    uint8_t fullyIndexed = 0;
    uint8_t flag = 0;

    // Sector S of the segment's start record (the end record's start-sector field).
    uint32_t StartSector() const { return endRecord.startSector.Get(); }
    // Sector E of the segment's end record.
    uint32_t EndSector() const { return endRecord.ownSector.Get(); }

    // Clears flags, counts and the backup placement.
    void Clear() {
        firstFrame = frameCount = 0;
        displacement = 0;
        scrambleIndex = 0;
        fullyIndexed = flag = 0;
    }
};

} // namespace corvid
