// A frame-number mark burnt into the bottom of a picture's luma plane: a strip
// of large black and white cells that survives H.264 compression and can be
// read back from a decoded picture.
//
// Layout: the bottom FrameMarkStripHeight() rows are split into 30 equal cells
// (a few columns at the right may stay unused). Cell 0 is white and cell 1 is
// black (reference levels), cells 2..25 carry the 24-bit frame number, most
// significant bit first (white = 1), and cells 26..29 a 4-bit check value.
// Frame numbers above 0xFFFFFF are marked by their low 24 bits.
//
// Depends on the standard library only, so reader tests can link it too.
#pragma once

#include <cstdint>

namespace corvid::mkcard {

inline constexpr int kFrameMarkBits = 24;
inline constexpr int kFrameMarkCells = 2 + kFrameMarkBits + 4;
inline constexpr uint8_t kFrameMarkWhite = 235;
inline constexpr uint8_t kFrameMarkBlack = 20;

// Rows of the mark strip for a picture height: about height / 40, rounded up
// to whole 16-row macroblocks, between 16 and 64, never more than the height.
int FrameMarkStripHeight(int height);

// Width of one cell (width / 30); 0 when the picture is too narrow for a mark.
int FrameMarkCellWidth(int width);

// The 4-bit check value stored after the number's bits.
uint32_t FrameMarkCheck(uint32_t value24);

// Draws the mark of frameNumber into the luma plane Y (top-down rows of
// `stride` bytes). Does nothing when the picture is too small (width < 60).
void DrawFrameMark(uint8_t* Y, int width, int height, int stride, uint32_t frameNumber);

// Reads the mark back: the 24-bit frame number, or -1 when the picture holds
// no readable mark (no contrast between the reference cells, a cell that is
// neither clearly white nor clearly black, or a wrong check value).
long DecodeFrameMark(const uint8_t* Y, int width, int height, int stride);

}  // namespace corvid::mkcard
