// Writes the recordings of the continuous or the event area: segments framed
// by index records, frame chunks with real pictures and sound, back links,
// frame sequences and pass numbers, wrapping round the ring as the recorder does.
#pragma once

#include "Bytes.h"
#include "CivilTime.h"
#include "Scenario.h"
#include "SparseImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvid::mkcard {

struct FramePlace {
    uint32_t picture = 0;    // picture record sector s
    uint32_t sound = 0;      // sound record sector g (the closing sector is g + 1)
    uint32_t sequence = 0;
    CivilTime time;
};

struct SegmentPlace {
    uint32_t start = 0, end = 0, pass = 0;
};

struct RecordingPlace {
    uint32_t identity = 0;
    std::vector<SegmentPlace> segments;
    std::vector<FramePlace> frames;   // all frames of the recording, in order
};

struct AreaContext {
    uint32_t start = 0, end = 0;      // area bounds
    uint32_t mark = 0;
    uint8_t generation = 0;
    uint8_t paramCount = 0;
    const uint8_t* header = nullptr;  // header sector (its settings block is copied into index records)
    std::string cardId, deviceId;
    uint32_t* nextIdentity = nullptr; // card-wide running recording identity
};

// Writes the area's recordings; false with `error` set when something does not fit or encoding fails.
bool WriteVideoArea(SparseImage& image, const VideoArea& area, const AreaContext& ctx,
                    std::vector<RecordingPlace>& places, std::string& error);

}  // namespace corvid::mkcard
