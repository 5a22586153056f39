// Named media that exist only in memory. Tests and fuzzing register a medium under
// a name starting with "memory:" and hand that name to the readers, which open it
// by path like a card image (CCardDevice::Open / OpenForWrite, and the analysis).
// Each open gets its own handle (Reopen) on the registered medium's bytes.
// Nothing registers in the program itself. Safe to use from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "card/BlockDevice.h"

namespace corvid {

inline constexpr std::string_view kMemoryMediumPrefix = "memory:";

// True when name starts with "memory:": such a name is never looked up on disk.
bool IsMemoryMediumName(std::string_view name);
// Registers (or replaces) medium under name. False when the name lacks the prefix
// or the medium is null.
bool RegisterMemoryMedium(const std::string& name, std::shared_ptr<BlockDevice> medium);
// Forgets name; handles already opened on it stay valid.
void UnregisterMemoryMedium(const std::string& name);
// A new handle (the medium's Reopen) on the medium registered under exactly this
// name, whose Path() is the name; null when none is registered.
std::unique_ptr<BlockDevice> OpenMemoryMedium(const std::string& name);

} // namespace corvid
