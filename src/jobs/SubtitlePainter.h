// Subtitles burnt into movie pictures: which texts, where, how large, and the seam
// through which they are drawn (outlined with a 2.5-pixel black pen, filled light
// grey 0xFFC0C0C0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "playback/ViewerSessionFrames.h"

namespace corvid {

// The subtitle check boxes of the movie dialog.
struct SubtitleChoice {
    bool dateTime = false;     // 13040 "日時設定"
    bool speed = false;        // 13041 "速度"
    bool position = false;     // 13042 "緯度 / 経度"
    bool acceleration = false; // 13044 "加速度"
    bool Any() const { return dateTime || speed || position || acceleration; }
};

// One text and the top-left corner of its layout rectangle.
struct SubtitleText {
    std::string text; // UTF-8
    int x = 0, y = 0;
};

struct SubtitleLines {
    float emSize = 21;           // pixels
    std::vector<SubtitleText> texts; // in drawing order
};

inline constexpr uint32_t kSubtitleFill = 0xFFC0C0C0u;
inline constexpr uint32_t kSubtitlePen = 0xFF000000u;
inline constexpr float kSubtitlePenWidth = 2.5f;
// Every row of subtitles, outline included, stays this many pixels inside the picture.
inline constexpr int kSubtitleEdge = 4;

// The texts of the current frame for a picture of width × height, in the order
// date-time, speed, acceleration, latitude, longitude (those chosen). The em size
// and the character advance follow the recording's picture width: 40 and 21 from
// 2560 pixels on, else 21 and 15.
SubtitleLines BuildSubtitleLines(const SubtitleChoice& choice, const FrameInfo& frame, uint32_t recordingWidth,
                                 int width, int height);

// Characters of a UTF-8 text as UTF-16 code units.
size_t Utf16Length(const std::string& utf8);

class ISubtitlePainter {
public:
    virtual ~ISubtitlePainter() = default;
    // Draws the lines over a top-down BGRA picture. False when nothing could be drawn
    // (no font).
    virtual bool Paint(uint8_t* bgra, int width, int height, int stride, const SubtitleLines& lines) = 0;
};

} // namespace corvid
