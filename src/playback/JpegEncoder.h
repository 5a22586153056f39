// One JPEG still of 1920 × 960 (4:2:0, baseline, JFIF full-range YCbCr) through
// libjpeg-turbo (TurboJPEG) at fixed quality: from a top-down BGRA picture of any
// size (scaled bilinearly by libswscale when it is not 1920 × 960) or straight from
// full-range YUV 4:2:0 planes.
#pragma once

#include "platform/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playback/YuvPlanes.h"

namespace corvid {

inline constexpr int kJpegWidth = 1920;
inline constexpr int kJpegHeight = 960;
// libjpeg quality of every still and movie picture. At 30 the pictures keep at
// least the detail (PSNR) of libavcodec's MJPEG encoder at its coarsest fixed
// quantiser, which the exports used before, at about twice its file size.
inline constexpr int kJpegQuality = 30;

// The encoder ends with kDone, kCancelled, kCardRemoved (platform/Outcome.h), or:
inline constexpr uint8_t kJpegNothing = 1;

// A checkpoint of the calling job.
using JpegPoll = CheckpointPoll;

// Encodes bgra (width × height × 4 bytes, rows top-down without padding) into out.
// sizeEstimate is a hint for the output buffer. Polls before scaling and before
// encoding. 0 done (out holds the JPEG), 1 nothing produced, 2 / 4 as polled.
uint8_t EncodeJpeg(const uint8_t* bgra, size_t sizeEstimate, int width, int height, std::vector<uint8_t>& out,
                   const JpegPoll& poll = {});

// Encodes a 1920 x 960 picture given as full-range YUV 4:2:0 planes (no scaling,
// no colour conversion). Polls before encoding. Results as EncodeJpeg.
uint8_t EncodeJpegPlanes(const YuvPlanes& planes, size_t sizeEstimate, std::vector<uint8_t>& out,
                         const JpegPoll& poll = {});

// Encodes the planes and writes the JPEG file. True on failure; errno tells a
// failed write (0 when nothing was encoded).
bool EncodeJpegPlanesToFile(const YuvPlanes& planes, const std::string& fileName);

} // namespace corvid
