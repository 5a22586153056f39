/*
 * Converts only the bottom band of a YUV 4:2:0 picture that subtitles can reach into BGRA, lets
 * the painter draw on it, and writes back only the 2 × 2 blocks whose pixels changed. A second
 * copy of the band in scratch is compared with the painted one to find those blocks. Luma is set
 * per pixel and chroma to the block's mean, with full-range BT.601 both ways.
 */
#include "jobs/PlanesSubtitles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvid {

namespace {

// Rounds to nearest and clamps, so out-of-gamut values saturate at 0 or 255 instead of wrapping.
inline uint8_t Byte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Full-range BT.601 (JFIF), as the JPEG files are read.
void ToBgra(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgra) {
    // Chroma is centred on 128: u = v = 128 gives grey, with all three colour bytes equal to y.
    const double cb = double(u) - 128.0, cr = double(v) - 128.0;
    bgra[0] = Byte(y + 1.772 * cb);
    bgra[1] = Byte(y - 0.344136 * cb - 0.714136 * cr);
    bgra[2] = Byte(y + 1.402 * cr);
    bgra[3] = 0xFF;
}

} // namespace

bool PaintSubtitlesOnPlanes(ISubtitlePainter& painter, const SubtitleLines& lines, const YuvPlanesOut& planes,
                            int width, int height, std::vector<uint8_t>& scratch) {
    // Returns false without touching the planes when there is nothing to paint or the picture is
    // smaller than one 2 × 2 block.
    if (lines.texts.empty() || width < 2 || height < 2) return false;
    // The painter may lift its rows above their layout rectangles to keep them in
    // the picture: two em-boxes of room above the highest.
    int top = height;
    for (const SubtitleText& t : lines.texts) top = std::min(top, t.y);
    // Example: lines at y 400 and 430, emSize 23.2, height 480 give 400 − 48 − 8 = 344. It is kept
    // within 0..478 and made even, so the band is 136 rows and its row pairs line up with chroma
    // rows.
    top = std::clamp(top - 2 * int(std::ceil(lines.emSize)) - 8, 0, height - 2) & ~1;
    const int rows = height - top;
    const size_t stride = size_t(width) * 4, bytes = stride * size_t(rows);
    // The painted band and its untouched copy share scratch, each rows × width × 4 bytes.
    scratch.resize(bytes * 2);
    uint8_t* const painted = scratch.data();
    uint8_t* const before = painted + bytes;
    for (int r = 0; r < rows; ++r) {
        const int y = top + r;
        const uint8_t* luma = planes.data[0] + size_t(y) * size_t(planes.stride[0]);
        const uint8_t* u = planes.data[1] + size_t(y / 2) * size_t(planes.stride[1]);
        const uint8_t* v = planes.data[2] + size_t(y / 2) * size_t(planes.stride[2]);
        // x / 2 and y / 2 pick the chroma sample that each 2 × 2 block shares.
        for (int x = 0; x < width; ++x) ToBgra(luma[x], u[x / 2], v[x / 2], painted + size_t(r) * stride + size_t(x) * 4);
    }
    std::memcpy(before, painted, bytes);
    SubtitleLines band = lines;
    // The painter sees only the band, so line positions are moved into band coordinates.
    for (SubtitleText& t : band.texts) t.y -= top;
    // A false from the painter leaves the planes as they were, since only the band copy was drawn
    // on.
    if (!painter.Paint(painted, width, rows, int(stride), band)) return false;
    // Back to YUV where the painting changed a block: each pixel's luma, the
    // block's chroma the mean of its pixels'.
    for (int r = 0; r < rows; r += 2)
        for (int x = 0; x < width; x += 2) {
            // On an odd width or height, the last block is only 1 pixel wide or high.
            const int w = std::min(2, width - x), h = std::min(2, rows - r);
            bool changed = false;
            for (int j = 0; j < h && !changed; ++j) {
                const size_t at = size_t(r + j) * stride + size_t(x) * 4;
                changed = std::memcmp(painted + at, before + at, size_t(w) * 4) != 0;
            }
            if (!changed) continue;
            double cb = 0, cr = 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const uint8_t* p = painted + size_t(r + j) * stride + size_t(x + i) * 4;
                    const double b = p[0], g = p[1], red = p[2];
                    const double luma = 0.299 * red + 0.587 * g + 0.114 * b;
                    planes.data[0][size_t(top + r + j) * size_t(planes.stride[0]) + size_t(x + i)] = Byte(luma);
                    // Each pixel's inverse BT.601 chroma is summed here and averaged over the
                    // block below.
                    cb += 128.0 + (b - luma) / 1.772;
                    cr += 128.0 + (red - luma) / 1.402;
                }
            const double n = double(w * h);
            // top is even, so (top + r) / 2 is the chroma row of this block.
            const size_t c = size_t((top + r) / 2);
            planes.data[1][c * size_t(planes.stride[1]) + size_t(x / 2)] = Byte(cb / n);
            planes.data[2][c * size_t(planes.stride[2]) + size_t(x / 2)] = Byte(cr / n);
        }
    return true;
}

} // namespace corvid
