// Where every control of the main window sits (client pixels of the 1024 x 768
// window), what kind of control it is, and the base number of its skin pictures.
#pragma once

#include <cstdint>
#include <span>

namespace corvid {

enum class ControlKind : uint8_t {
    Button,      // CImgButton
    CheckButton, // CImgCheckButton
    Tab,         // CImgTab
    Picture,     // a fixed picture (background areas)
    Region,      // a place filled by another part of the window (lists, picture, graph, map)
    Label,       // a static text
    PositionBar, // CPSliderCtrl
    VolumeBar,   // CVolSlider
    ReportList,  // the recording list (CRecordingList)
    ListBox,     // an owner-drawn list box (CDSListCtrl)
};

// When a control is shown.
enum class ControlGroup : uint8_t {
    Always,    // title, menu and tool rows, background areas
    Lists,     // a source is open: tabs, lists and their buttons
    Playback,  // a recording is loaded: bar, transport, meters and graph
    Night,     // the NIGHT button (K-22 recordings)
    Picture,   // the picture of continuous and event recordings
    History,   // history picture, graph, search and info panels
    Map,       // the map itself
};

struct ControlPlace {
    int id;
    ControlKind kind;
    ControlGroup group;
    int x, y, w, h;
    int pictureBase; // 0 when the control has no skin pictures
    const char* text;
};

inline constexpr int kClientWidth = 1024;
inline constexpr int kClientHeight = 768;
// The picture rectangle in which a press starts a view drag.
inline constexpr int kPictureLeft = 15, kPictureTop = 70, kPictureRight = 1015, kPictureBottom = 550;
// The caption: text position and colour.
inline constexpr int kCaptionX = 30, kCaptionY = 10;

std::span<const ControlPlace> MainControls();
const ControlPlace* FindControl(int id);

} // namespace corvid
