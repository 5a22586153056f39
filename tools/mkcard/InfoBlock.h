// The 111-byte information block that frame records (at offset 9) and index
// records (at offset 164) carry, and the per-frame values it is made from.
#pragma once

#include "CivilTime.h"
#include "Scenario.h"

#include <cstdint>
#include <string>

namespace corvid::mkcard {

struct InfoValues {
    uint8_t pictureType = 0;   // 2 key picture, 1 dependent picture, 0 in index records
    CivilTime time;
    uint8_t generation = 0;
    uint8_t resolution = 0;
    bool gps = false;
    int32_t lat = 0, lon = 0;  // 1/600000 degree
    uint32_t speed = 0;        // cm/s
    uint32_t heading = 0;      // 1/100000 degree
    int32_t heightMm = 0;
    int16_t acc[3] = {0, 0, 0};
    uint8_t eventKind = 0;
    uint16_t trigger = 0;
    std::string cardId, deviceId;   // CP932 bytes
};

// The track's values at t seconds (raw units); time and the other fields are left as they are.
void SampleTrack(const std::vector<TrackPoint>& track, double t, InfoValues& out);

void PutInfoBlock(uint8_t* p, size_t off, const InfoValues& v);

}  // namespace corvid::mkcard
