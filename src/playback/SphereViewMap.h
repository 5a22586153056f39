// Where every pixel of a sphere view takes its colour from: the texture coordinates
// the strips' drawing interpolates there. Drawn once per view by the renderer
// (CSphereRenderer::CaptureViewMap) and then used to sample any number of pictures
// of that view without drawing again (SphereRemap.h).
#pragma once

#include <cstddef>
#include <vector>

namespace corvid {

// A texture coordinate below this marks a pixel that no strip covers.
inline constexpr float kViewMapUncovered = -1.0e29f;

struct SphereViewMap {
    int width = 0;
    int height = 0;
    // Top-down rows, two floats (u, v) per pixel: the body or the left seam band,
    // whichever was drawn last there (the left band replaces what lies under it).
    std::vector<float> base;
    // Top-down rows, three floats (u, v, alpha) per pixel: the right seam band,
    // laid over the base with its alpha; alpha 0 where it does not cover.
    std::vector<float> over;

    bool Valid() const {
        return width > 0 && height > 0 && base.size() == size_t(width) * size_t(height) * 2 &&
               over.size() == size_t(width) * size_t(height) * 3;
    }
};

} // namespace corvid
