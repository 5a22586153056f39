/*
 * Draws a frame number as a strip of black and white cells along the bottom of a luma plane, and
 * reads it back. DrawFrameMark builds a single row from CellLevel's levels and copies it into
 * every strip row. DecodeFrameMark takes a trimmed mean of each cell, sets its threshold from the
 * two reference cells and rebuilds the 28 data bits. It returns -1 on low contrast, on an
 * ambiguous cell or on a wrong check value. Both use FrameMarkCellWidth and FrameMarkStripHeight,
 * so for equal picture sizes they agree on where the cells lie.
 */
#include "FrameMark.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvid::mkcard {

namespace {

// Two columns per cell, which is 60 pixels; below this FrameMarkCellWidth returns 0, and both
// drawing and reading then treat the picture as having no mark.
constexpr int kMinWidth = 2 * kFrameMarkCells;

// Cell c's level: 1 white, 0 black.
int CellLevel(uint32_t value24, int c) {
    if (c == 0) return 1;
    if (c == 1) return 0;
    // Cells 2..25 hold the value's bits from the top down: c = 2 reads bit 23 and c = 25 reads bit
    // 0.
    if (c < 2 + kFrameMarkBits) return (value24 >> (kFrameMarkBits - 1 - (c - 2))) & 1;
    const int k = c - 2 - kFrameMarkBits;  // 0..3, most significant first
    // The check value follows the same order: k = 0 reads its bit 3 and k = 3 reads its bit 0.
    return (FrameMarkCheck(value24) >> (3 - k)) & 1;
}

// Mean luma of the inner half of a cell (a quarter trimmed from every side),
// away from the edges where compression smears the levels.
int CellMean(const uint8_t* Y, int stride, int x0, int y0, int cw, int ch) {
    // With cw = 21 this gives xa = x0 + 5 and xb = x0 + 16, so 11 of the 21 columns are averaged.
    const int xa = x0 + cw / 4, xb = x0 + cw - cw / 4;
    const int ya = y0 + ch / 4, yb = y0 + ch - ch / 4;
    long sum = 0;
    long n = 0;
    for (int y = ya; y < yb; ++y) {
        const uint8_t* row = Y + static_cast<long>(y) * stride;
        for (int x = xa; x < xb; ++x) sum += row[x];
        n += xb - xa;
    }
    return n > 0 ? static_cast<int>(sum / n) : 0;
}

}  // namespace

int FrameMarkStripHeight(int height) {
    // Height 720 gives (18 + 15) / 16 * 16 = 32 rows, and height 480 gives (12 + 15) / 16 * 16 =
    // 16 rows.
    int h = (height / 40 + 15) / 16 * 16;
    h = std::clamp(h, 16, 64);
    return std::min(h, std::max(height, 0));
}

int FrameMarkCellWidth(int width) {
    return width >= kMinWidth ? width / kFrameMarkCells : 0;
}

uint32_t FrameMarkCheck(uint32_t value24) {
    uint32_t sum = 0;
    // Adds the six 4-bit nibbles of the 24-bit value, XORs the sum with a fixed constant and keeps
    // 4 bits.
    for (int i = 0; i < kFrameMarkBits; i += 4) sum += (value24 >> i) & 0xF;
    return (sum ^ 0x5) & 0xF;
}

void DrawFrameMark(uint8_t* Y, int width, int height, int stride, uint32_t frameNumber) {
    const int cw = FrameMarkCellWidth(width);
    const int sh = FrameMarkStripHeight(height);
    if (Y == nullptr || cw == 0 || sh < 4 || stride < width) return;
    const uint32_t value = frameNumber & 0xFFFFFF;
    // Columns past 30 * cw stay black; width 1000 gives cw = 33, so 990 columns are used and 10
    // stay black.
    std::vector<uint8_t> line(static_cast<size_t>(width), kFrameMarkBlack);
    for (int c = 0; c < kFrameMarkCells; ++c) {
        const uint8_t level = CellLevel(value, c) ? kFrameMarkWhite : kFrameMarkBlack;
        std::memset(line.data() + static_cast<size_t>(c) * cw, level, static_cast<size_t>(cw));
    }
    // Only the first `width` bytes of each row are written, so stride padding stays untouched.
    for (int y = height - sh; y < height; ++y)
        std::memcpy(Y + static_cast<long>(y) * stride, line.data(), line.size());
}

long DecodeFrameMark(const uint8_t* Y, int width, int height, int stride) {
    const int cw = FrameMarkCellWidth(width);
    const int sh = FrameMarkStripHeight(height);
    if (Y == nullptr || cw == 0 || sh < 4 || stride < width) return -1;
    const int y0 = height - sh;
    const int white = CellMean(Y, stride, 0, y0, cw, sh);
    const int black = CellMean(Y, stride, cw, y0, cw, sh);
    const int contrast = white - black;
    // The drawn levels differ by 215, so a difference under 64 means there is no mark or it has
    // been badly smeared.
    if (contrast < 64) return -1;
    const int threshold = (white + black) / 2;
    // For white 230 and black 25 the threshold is 127 and the margin is 51, so any cell mean
    // strictly between 76 and 178 is rejected as unclear.
    const int margin = contrast / 4;
    uint32_t bits = 0;
    for (int c = 2; c < kFrameMarkCells; ++c) {
        const int m = CellMean(Y, stride, c * cw, y0, cw, sh);
        if (m > threshold - margin && m < threshold + margin) return -1;
        bits = (bits << 1) | (m >= threshold ? 1u : 0u);
    }
    // The 28 collected bits hold the number in the upper 24 bits and the check value in the low 4
    // bits.
    const uint32_t value = bits >> 4;
    if ((bits & 0xF) != FrameMarkCheck(value)) return -1;
    return static_cast<long>(value);
}

}  // namespace corvid::mkcard
