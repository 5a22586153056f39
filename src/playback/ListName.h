// The names of the three recording lists on command lines: "continuous", "event",
// "history".
#pragma once

#include <cstdint>
#include <string_view>

#include "playback/ViewerSessionFrames.h"

namespace corvid {

// The recording kind of a list name; kKindNone for any other word.
inline uint8_t KindOfListName(std::string_view name)
{
    return name == "continuous" ? kKindContinuous : name == "event" ? kKindEvent
           : name == "history"  ? kKindHistory    : kKindNone;
}

} // namespace corvid
