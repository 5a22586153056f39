// The three planes of a full-range YUV 4:2:0 picture: Y of width × height, U and V
// of ((width + 1) / 2) × ((height + 1) / 2), each with its own row stride.
#pragma once

#include <cstdint>

namespace corvid {

struct YuvPlanes {
    const uint8_t* data[3] = {};
    int stride[3] = {};
    int width = 0;
    int height = 0;
};

struct YuvPlanesOut {
    uint8_t* data[3] = {};
    int stride[3] = {};
};

} // namespace corvid
