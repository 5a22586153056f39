// The model names the viewer shows for a card header's model code.
#pragma once

#include <cstdint>
#include <string>

namespace corvid::cli {

inline std::string ModelName(uint32_t modelCode) {
    if (modelCode == 20) return "K-21";
    if (modelCode == 30) return "K-22";
    return "非対応の機種";
}

} // namespace corvid::cli
