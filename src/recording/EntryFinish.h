// Finishing continuous and event list entries after a scan: times, frame
// interval, totals and first frame numbers, period, and for event entries the
// event bit mask, trigger bits and trigger text.
#pragma once

#include <cstdint>
#include <string>

#include "card/CardDevice.h"
#include "recording/KVRecList.h"
#include "recording/ScanReader.h"

namespace corvid {

// 0 finished; 1 the entry has no segments or a record could not be read (the
// values that could be read are filled in).
uint8_t FinishContinuousEntry(CCardDevice& device, CKVRecList& entry, uint8_t paramCount);
uint8_t FinishEventEntry(CCardDevice& device, CKVRecList& entry, uint8_t paramCount);
uint8_t FinishContinuousEntry(ScanReader& io, CKVRecList& entry, uint8_t paramCount);
uint8_t FinishEventEntry(ScanReader& io, CKVRecList& entry, uint8_t paramCount);

// Period in seconds of totalFrames frames at value frames per unit (1 second,
// 2 minute, 3 hour); 0 when the value is 0 or the unit unknown.
int64_t PeriodSeconds(uint32_t totalFrames, uint16_t value, uint8_t unit);

// The trigger text of an event entry from its trigger bits, the event kind of its
// last triggering record and the number of triggering records.
std::string EventTriggerText(uint16_t triggerBits, uint8_t lastEventKind, unsigned triggerCount);

} // namespace corvid
