// Subtitles painted onto a full-range YUV 4:2:0 picture: the rows they can reach
// are turned into BGRA, painted there, and only the 2 × 2 blocks the painting
// changed are turned back; the rest of the picture keeps its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "jobs/SubtitlePainter.h"
#include "playback/YuvPlanes.h"

namespace corvid {

// Paints `lines` (placed for a width × height picture) onto the planes. `scratch`
// is kept by the caller for its next picture. False when the painter drew nothing.
bool PaintSubtitlesOnPlanes(ISubtitlePainter& painter, const SubtitleLines& lines, const YuvPlanesOut& planes,
                            int width, int height, std::vector<uint8_t>& scratch);

} // namespace corvid
