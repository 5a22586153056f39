// Row texts of continuous and event list entries: period, device ID, card ID.
#pragma once

#include <cstdint>
#include <string>

#include "recording/KVRecList.h"

namespace corvid {

// List types of the recording lists.
inline constexpr uint8_t kListContinuous = 1;
inline constexpr uint8_t kListEvent = 2;
inline constexpr uint8_t kListHistory = 4;

// "N分" (whole minutes) for 60 seconds and more, else "N秒".
std::string PeriodSecondsText(int64_t seconds);
// The period text of a continuous (type 1) or event (type 2) entry; a continuous
// entry whose first segment was recorded in parking mode gets " (駐車モード)".
// Any other type gives " ".
std::string PeriodText(const CKVRecList& entry, uint8_t listType);
// Device ID and card ID texts of the entry's first segment ("" without segments).
std::string DeviceIdText(const CKVRecList& entry);
std::string CardIdText(const CKVRecList& entry);

} // namespace corvid
