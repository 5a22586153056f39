// Writes the history area: 256-byte log records, two per sector, linked back
// to earlier records, each naming a picture record of the video areas.
#pragma once

#include "Scenario.h"
#include "SparseImage.h"
#include "VideoAreaWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvid::mkcard {

struct LogPlace {
    uint32_t sector = 0;
    uint8_t half = 0;   // 0 first record of the sector, 1 second
};

struct HistoryPlace {
    std::vector<LogPlace> records;
};

struct HistoryContext {
    uint32_t start = 0, end = 0, mark = 0;
    uint8_t generation = 0;
    uint32_t picturesPerSecond = 1;
    std::string cardId, deviceId;
    const std::vector<RecordingPlace>* continuous = nullptr;
    const std::vector<RecordingPlace>* event = nullptr;
};

bool WriteHistoryArea(SparseImage& image, const HistoryArea& area, const HistoryContext& ctx,
                      std::vector<HistoryPlace>& places, std::string& error);

}  // namespace corvid::mkcard
