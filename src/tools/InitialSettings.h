// The settings of a freshly prepared card: what a format and the "initialise the
// record settings" tool write into the header and the parameter records, and how a
// format that keeps the settings rebuilds the parameter records from the header.
#pragma once

#include <cstdint>

#include "recording/CardHeader.h"
#include "recording/RecordParams.h"

namespace corvid {

inline constexpr uint32_t kModelK21 = 20;
inline constexpr uint32_t kModelK22 = 30;

// Choice and sensitivity words of a fresh card: continuous and event recording,
// 30 frames per second, 10 s before and after an event, sound, overwrite, G-sensor
// and beep on, multi-battery not connected, sensitivity 5 everywhere.
inline constexpr uint32_t kInitialChoicesK21 = 0x01400002;
inline constexpr uint32_t kInitialSensK21 = 0x5552;
inline constexpr uint32_t kInitialChoicesK22 = 0x0140000E;
inline constexpr uint32_t kInitialSensK22 = 0x5553;

// Gives the header the settings of a fresh card for model m (20 or 30; any other
// model gets the fixed fields but no recording choices). The areas, marks and
// generation are left alone.
void ResetSettings(CCardHeader& header, uint32_t modelCode);

// Gives parameter record number `number` (counted from 1) the values of a fresh card.
void ResetParams(CRecordParams& params, uint8_t number, uint32_t modelCode);

// Rebuilds a parameter record from the header's video values (a format that keeps
// the settings).
void CopyParamsFromHeader(CRecordParams& params, const CCardHeader& header, uint32_t modelCode);

} // namespace corvid
