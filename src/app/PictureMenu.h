// The picture's context menu (210): its items in order, and when they are greyed or
// checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvid {

// Picture menu items.
inline constexpr int kPictureStatus = 0;   // the bold status line, no command
inline constexpr int kPictureSeparator = -1;

struct PictureMenuItem {
    int id;             // 501, 505..509, 512, or the two markers above
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool bold = false;
};

struct PictureMenuState {
    uint32_t viewFlags = 0;   // the renderer's ViewStateFlags
    float zoom = 1.2f;
    bool mirrored = false;
    bool secondModel = false; // K-22: night mode is offered
    bool night = false;
};

std::vector<PictureMenuItem> PictureMenuItems(const PictureMenuState& state);

} // namespace corvid
