// Row texts of history list entries.
#pragma once

#include <string>

#include "recording/KVLogList.h"

namespace corvid {

// The entry's period: "N分" for 60 seconds and more, else "N秒".
std::string PeriodText(const CKVLogList& entry);
// Device ID and card ID texts of the entry's first log record.
std::string DeviceIdText(const CKVLogList& entry);
std::string CardIdText(const CKVLogList& entry);

} // namespace corvid
