// A CPU model of what the sphere view shows at one output pixel, worked out from
// the view geometry alone: the pixel's view ray, its meeting point with the unit
// sphere, the image half and texture coordinate there, and the seam blend. The
// tests compare the OpenGL picture with it.
#pragma once

#include <cstdint>
#include <vector>

#include "playback/SphereCamera.h"

namespace corvid::test {

// A test pattern: cellsX x cellsY cells of distinct colours, top-down BGR24.
struct PatternPicture {
    int width = 0, height = 0, cellsX = 16, cellsY = 8;
    std::vector<uint8_t> bgr;
};
PatternPicture MakePattern(int width, int height);
void CellColour(int cx, int cy, uint8_t out[3]);

enum class Region : uint8_t { LeftBody, RightBody, Band, Background };

struct Expected {
    bool decided = false;      // false: too near a cell border or a blend step to judge
    Region region = Region::LeftBody;
    double bgr[3] = {0, 0, 0};
};

// What the view of `camera` (basis rows, position, zoom, roll, mirror, texture
// scale) shows at pixel (px, py) of a width x height output, top row first.
// marginTexels: how far from a cell border a texture point must lie to be judged.
Expected ExpectedPixel(const CSphereCamera& camera, const PatternPicture& picture, int px, int py,
                       int width, int height, double marginTexels);

} // namespace corvid::test
