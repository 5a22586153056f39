// Pictures that decode like a real recorder's: FFmpeg's own sources (testsrc2's
// moving pattern, a zooming mandelbrot, a cellular automaton) blended and covered
// with fresh camera-like noise in every picture, so that no area stands still and
// a bitrate of a real recording (12 Mbit/s and more) is actually used.
#pragma once

#include <cstdint>
#include <string>

#include "PictureEncoder.h"

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace corvid::mkcard {

class TextureScene {
public:
    // width × height pictures at fps a second; seed varies the automaton and the noise.
    TextureScene(int width, int height, int fps, uint32_t seed);
    ~TextureScene();
    TextureScene(const TextureScene&) = delete;
    TextureScene& operator=(const TextureScene&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Paints the next picture of the sequence (every pixel of the planes).
    bool Paint(const PicturePlanes& planes);

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::string error_;
};

}  // namespace corvid::mkcard
